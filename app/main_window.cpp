/*
 * Builds the robot's window from the form, then makes the other tab pages' controls only when they
 * are first shown or when a lookup needs them. pagesToMake_ is the one shared record of what is
 * still to be made: MakePage takes a page off it before building, so each page is built at most
 * once. The constructor also creates three named timers and the "菜单" menu. event keeps the
 * smallest size in step with the layout and reports the first paint. closeEvent reports closing.
 */
#include "app/main_window.h"

#include <QCloseEvent>

#include "app/main_form.h"
#include "app/picture_box.h"
#include "app/tab_control.h"
#include "ui/report_list.h"

namespace qunbot {

MainWindow::MainWindow(QWidget* parent) : QWidget(parent), menu_(new QMenu(this)) {
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(InitialCaption());
  BuildMainForm(this);  // laid out in the application's font; the form's size is the smallest
  // minimumSize is read only after BuildMainForm has set it, so the window opens at its smallest
  // size.
  setGeometry(QRect(QPoint(50, 50), minimumSize()));
  pagesToMake_ = LaterFormPages();
  for (TabControl* tabs : findChildren<TabControl*>()) {
    // Runs before a page shows; pages already made are ignored by MakePage.
    tabs->SetBeforeShowing([this, tabs](int index) { MakePage(tabs->Page(index)->objectName()); });
  }

  const struct {
    const char* name;
    int interval;
  } timers[] = {{"时钟1", 0}, {"时钟2", 60000}, {"时钟3", 6000}};
  for (const auto& spec : timers) {
    auto* timer = new QTimer(this);
    timer->setObjectName(QString::fromUtf8(spec.name));
    // The timer is looked up by name, so its objectName must be set first; interval 0 leaves 时钟1
    // stopped.
    SetTimerInterval(timer->objectName(), spec.interval);
  }

  menu_->setObjectName(QString::fromUtf8("菜单"));
  menu_->setTitle(QString::fromUtf8("菜单"));
  for (const QString& command : MenuCommands()) menu_->addAction(command)->setObjectName(command);
}

const QStringList& MainWindow::MenuCommands() {
  static const QStringList commands = {
      QString::fromUtf8("清空邀请统计"), QString::fromUtf8("增加管理员"), QString::fromUtf8("删除管理员"),
      QString::fromUtf8("踢掉群成员"),   QString::fromUtf8("查明细"),     QString::fromUtf8("查成员")};
  return commands;
}

QString MainWindow::InitialCaption() { return QString::fromUtf8("云雀淘客微信群机器人……升级版1.3"); }

ReportList* MainWindow::List(const QString& name) { return Control<ReportList>(name); }

void MainWindow::MakePage(const QString& page) {
  // False for a page already made or never deferred, which makes repeat calls harmless.
  if (!pagesToMake_.removeOne(page)) return;
  BuildFormPage(this, page);
  if (auto* made = findChild<QWidget*>(page)) emit pageMade(made);
}

void MainWindow::MakeAllPages() {
  // Iterates a copy, because MakePage removes entries from pagesToMake_.
  const QStringList pages = pagesToMake_;
  for (const QString& page : pages) MakePage(page);
}

PictureBox* MainWindow::QrPicture() const { return findChild<PictureBox*>(QString::fromUtf8("图片框_code")); }

QTimer* MainWindow::Timer(const QString& name) const { return findChild<QTimer*>(name); }

void MainWindow::SetTimerInterval(const QString& name, int milliseconds) {
  QTimer* timer = Timer(name);
  if (timer == nullptr) return;
  if (milliseconds <= 0) {
    timer->stop();
    timer->setInterval(0);
  } else {
    timer->start(milliseconds);
  }
}

bool MainWindow::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  // Checked after the base handling so the layout has been recomputed.
  if (event->type() == QEvent::LayoutRequest) KeepMinimumSize(this);
  if (event->type() == QEvent::Paint && !painted_) {
    painted_ = true;
    // Queued, so firstPainted fires from the event loop after this paint has finished.
    QMetaObject::invokeMethod(this, &MainWindow::firstPainted, Qt::QueuedConnection);
  }
  return handled;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!closing_emitted_) {
    closing_emitted_ = true;
    emit closing();
  }
  event->accept();
}

}  // namespace qunbot
