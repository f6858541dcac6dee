#include "app/window_view.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QThread>
#include <QTimer>
#include <mutex>

#include "app/alert_sound.h"
#include "app/app_icon.h"
#include "app/main_window.h"
#include "app/picture_box.h"
#include "app/tray_notifier.h"
#include "ui/qt_text.h"
#include "ui/report_list.h"

namespace qunbot {

// Lets a worker's notification reach the view only while the view lives.
struct WindowView::Gate {
  std::mutex mutex;
  WindowView* view = nullptr;  // guarded by mutex
};

namespace {

template <typename Row>
QVector<ListRow> ListRows(const std::vector<Row>& rows) {
  QVector<ListRow> shown;
  for (const Row& row : rows) {
    QStringList cells;
    for (const std::string& cell : row.Cells()) cells << DisplayString(cell);
    shown.push_back({row.id, cells, row.ticked});
  }
  return shown;
}

constexpr RobotTimer kTimers[] = {RobotTimer::kSyncCheck, RobotTimer::kMinute, RobotTimer::kRefresh};

}  // namespace

WindowView::WindowView(Robot& robot, MainWindow* window, TrayNotifier* tray)
    : robot_(robot), model_(robot.Model()), window_(window), tray_(tray), sound_(new AlertSound(this)),
      gate_(std::make_shared<Gate>()) {
  notice_ = [this](const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Warning, QString::fromUtf8("友情提示"), text, QMessageBox::Ok, window_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
  };
  confirm_ = [this](const QString& question) {
    return QMessageBox::question(window_, QString::fromUtf8("友情提示"), question) == QMessageBox::Yes;
  };

  // What the model holds now, then every change.
  for (const SettingSpec& spec : SettingTable()) ShowSetting(spec.id);
  for (RobotList list : kRobotLists) ShowList(list);
  for (RobotTimer timer : kTimers) window_->SetTimerInterval(FromLocal(TimerName(timer)), model_.TimerInterval(timer));
  Apply({ChangeKind::kStatus});
  Apply({ChangeKind::kCaption});
  Apply({ChangeKind::kDatabaseFault, {}, {}});
  ShowLogTail();

  gate_->view = this;
  const QThread* windowThread = thread();
  listener_ = model_.Subscribe([gate = gate_, windowThread](const Change& change) {
    std::lock_guard<std::mutex> lock(gate->mutex);
    WindowView* view = gate->view;
    if (view == nullptr) return;
    const bool here = QThread::currentThread() == windowThread;
    if (here && change.kind != ChangeKind::kNotice && change.kind != ChangeKind::kQuestion) {
      view->Apply(change);
      return;
    }
    QMetaObject::invokeMethod(view, [view, change] { view->Apply(change); }, Qt::QueuedConnection);
  });

  ConnectEdits();
  for (RobotTimer timer : kTimers) {
    connect(window_->Timer(FromLocal(TimerName(timer))), &QTimer::timeout, this,
            [this, timer] { robot_.OnTimer(timer); });
  }
  connect(window_->QrPicture(), &PictureBox::clicked, this, [this] { robot_.RestartLogin(); });
}

WindowView::~WindowView() {
  {
    std::lock_guard<std::mutex> lock(gate_->mutex);
    gate_->view = nullptr;
  }
  model_.Unsubscribe(listener_);
}

void WindowView::ConnectEdits() {
  for (const SettingSpec& spec : SettingTable()) {
    const QString name = FromLocal(spec.control);
    const Setting setting = spec.id;
    if (auto* box = window_->Control<QCheckBox>(name)) {
      connect(box, &QCheckBox::toggled, this, [this, setting](bool on) {
        if (!syncing_) model_.SetOn(setting, on);
      });
    } else if (auto* edit = window_->Control<QLineEdit>(name)) {
      connect(edit, &QLineEdit::textChanged, this, [this, setting](const QString& text) {
        if (!syncing_) model_.SetText(setting, ToLocal(text));
      });
    } else if (auto* multi = window_->Control<QPlainTextEdit>(name)) {
      connect(multi, &QPlainTextEdit::textChanged, this, [this, setting, multi] {
        if (!syncing_) model_.SetText(setting, ToLocal(FromWidgetLines(multi->toPlainText())));
      });
    }
  }
  for (RobotList list : kRobotLists) ConnectList(list);
}

void WindowView::ConnectList(RobotList list) {
  ReportList* rows = window_->List(FromLocal(ListName(list)));
  if (rows == nullptr) return;
  connect(rows, &QTreeWidget::itemChanged, this, [this, rows, list](QTreeWidgetItem* item, int column) {
    if (syncing_ || column != 0) return;
    const int row = rows->indexOfTopLevelItem(item);
    const RowId id = rows->RowId(row);
    const bool ticked = rows->IsTicked(row);
    switch (list) {
      case RobotList::kGroups: return model_.TickGroup(id, ticked);
      case RobotList::kMembers: return model_.TickMember(id, ticked);
      case RobotList::kAdmins: return model_.TickAdmin(id, ticked);
    }
  });
}

void WindowView::ShowSetting(Setting setting) {
  const SettingSpec& spec = SpecOf(setting);
  const Settings settings = model_.CurrentSettings();
  const QString name = FromLocal(spec.control);
  syncing_ = true;
  if (auto* box = window_->Control<QCheckBox>(name)) {
    if (box->isChecked() != settings.On(setting)) box->setChecked(settings.On(setting));
  } else if (auto* edit = window_->Control<QLineEdit>(name)) {
    const QString text = FromLocal(settings.Text(setting));
    if (edit->text() != text) edit->setText(text);
  } else if (auto* multi = window_->Control<QPlainTextEdit>(name)) {
    const QString text = ToWidgetLines(FromLocal(settings.Text(setting)));
    if (multi->toPlainText() != text) multi->setPlainText(text);
  }
  syncing_ = false;
}

void WindowView::ShowList(RobotList list) {
  ReportList* rows = window_->List(FromLocal(ListName(list)));
  if (rows == nullptr) return;
  const RobotState state = model_.Snapshot();
  syncing_ = true;
  switch (list) {
    case RobotList::kGroups: rows->ShowRows(ListRows(state.groups)); break;
    case RobotList::kMembers: rows->ShowRows(ListRows(state.members)); break;
    case RobotList::kAdmins: rows->ShowRows(ListRows(state.admins)); break;
  }
  syncing_ = false;
}

void WindowView::ShowLogTail() {
  auto* log = window_->Control<QPlainTextEdit>(QString::fromUtf8("编辑框_jilu"));
  const std::string tail = model_.LogSince(shownLog_);
  if (log == nullptr || tail.empty()) return;
  shownLog_ += tail.size();
  QTextCursor cursor(log->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(ToWidgetLines(DisplayString(tail)));
  log->ensureCursorVisible();
}

void WindowView::Apply(const Change& change) {
  switch (change.kind) {
    case ChangeKind::kSetting:
    case ChangeKind::kGroupSetting:
      return ShowSetting(change.setting);
    case ChangeKind::kGroups:
      return ShowList(RobotList::kGroups);
    case ChangeKind::kMembers:
      return ShowList(RobotList::kMembers);
    case ChangeKind::kAdmins:
      return ShowList(RobotList::kAdmins);
    case ChangeKind::kLog:
      return ShowLogTail();
    case ChangeKind::kDetails:
      if (auto* details = window_->Control<QPlainTextEdit>(QString::fromUtf8("编辑框_公告"))) {
        details->setPlainText(ToWidgetLines(DisplayString(model_.Details())));
      }
      return;
    case ChangeKind::kBalloon:
      tray_->ShowBalloon(change.title, change.text, change.number);
      return;
    case ChangeKind::kSound:
      sound_->Play();
      return;
    case ChangeKind::kTrayIcon:
      tray_->AddIcon(window_, ProgramIconIco(), change.text);
      return;
    case ChangeKind::kCaption:
      window_->setWindowTitle(DisplayString(model_.Caption()));
      return;
    case ChangeKind::kQrPicture: {
      const std::string bytes = model_.QrPicture();
      window_->QrPicture()->ShowBytes(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
      return;
    }
    case ChangeKind::kStatus:
      if (auto* status = window_->Control<QLabel>(QString::fromUtf8("标签_连接状态"))) {
        status->setText(DisplayString(model_.StatusText()));
      }
      return;
    case ChangeKind::kDatabaseFault:
      if (auto* fault = window_->Control<QLabel>(QString::fromUtf8("标签_数据库状态"))) {
        const QString text = DisplayString(model_.DatabaseFault());
        fault->setStyleSheet(QStringLiteral("color: #c00000"));
        fault->setWordWrap(true);
        fault->setText(text);
        fault->setToolTip(text);
      }
      return;
    case ChangeKind::kTimer:
      window_->SetTimerInterval(FromLocal(TimerName(change.timer)), change.number);
      return;
    case ChangeKind::kNotice:
      if (notice_) notice_(DisplayString(change.text));
      return;
    case ChangeKind::kQuestion:
      robot_.Answer(change.number, confirm_ && confirm_(ToWidgetLines(DisplayString(change.text))));
      return;
    case ChangeKind::kOperatorIdle:
      emit operatorIdle();
      return;
    case ChangeKind::kOwnNames:
      return;
  }
}

}  // namespace qunbot
