/*
 * Joins a Robot's model to the main window. On construction it shows what the model holds now
 * (scopes, settings, lists, timers, status, caption, database fault, log). Then it subscribes to
 * changes and wires the window's edits, timers and QR picture back to the model and robot. Changes
 * from other threads, and every notice and question, are queued onto the window thread through a
 * shared gate that the destructor closes. syncing_ is set while the view writes to its own
 * controls, so the edit signals that writing raises are not sent back to the model. scope_ names
 * the chosen group, and empty means the common values.
 */
#include "app/window_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <mutex>

#include "app/alert_sound.h"
#include "app/app_icon.h"
#include "app/main_window.h"
#include "app/picture_box.h"
#include "app/tray_notifier.h"
#include "ui/failure_text.h"
#include "ui/qt_text.h"
#include "ui/report_list.h"

namespace qunbot {

// Lets a worker's notification reach the view only while the view lives.
struct WindowView::Gate {
  // The listener holds this mutex for its whole run, so the destructor's reset waits for a
  // listener that is in progress.
  std::mutex mutex;
  WindowView* view = nullptr;  // guarded by mutex
};

namespace {

// Turns any rows with id, ticked and Cells() into list rows, passing each cell through
// DisplayString.
template <typename Rows>
QVector<ListRow> ListRows(const Rows& rows) {
  QVector<ListRow> shown;
  for (const auto& row : rows) {
    QStringList cells;
    for (const std::string& cell : row.Cells()) cells << DisplayString(cell);
    shown.push_back({row.id, cells, row.ticked});
  }
  return shown;
}

// These timers are shown at construction and have their timeouts sent to the robot.
constexpr RobotTimer kTimers[] = {RobotTimer::kSyncCheck, RobotTimer::kMinute, RobotTimer::kRefresh};

}  // namespace

WindowView::WindowView(Robot& robot, MainWindow* window, TrayNotifier* tray)
    : robot_(robot), model_(robot.Model()), window_(window), tray_(tray), sound_(new AlertSound(this)),
      gate_(std::make_shared<Gate>()) {
  // open() returns at once; the box deletes itself when closed, so Apply does not wait for the
  // operator.
  notice_ = [this](const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Warning, QString::fromUtf8("友情提示"), text, QMessageBox::Ok, window_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
  };
  // QMessageBox::question waits in a nested event loop and gives true only for Yes.
  confirm_ = [this](const QString& question) {
    return QMessageBox::question(window_, QString::fromUtf8("友情提示"), question) == QMessageBox::Yes;
  };

  // What the model holds now, then every change.
  ShowScopes();
  for (const SettingSpec& spec : SettingTable()) ShowSetting(spec.id);
  for (RobotList list : kRobotLists) ShowList(list);
  for (RobotTimer timer : kTimers) window_->SetTimerInterval(FromLocal(TimerName(timer)), model_.TimerInterval(timer));
  // Status, caption and database fault read their text from the model, so an empty change is
  // enough to show them.
  Apply({ChangeKind::kStatus});
  Apply({ChangeKind::kCaption});
  Apply({ChangeKind::kDatabaseFault, {}, {}});
  ShowLogTail();

  // The gate opens only after the initial display, so no change is applied to a view that is only
  // partly shown.
  gate_->view = this;
  const QThread* windowThread = thread();
  // The listener captures the shared gate, not `this`, so it stays valid after the view is gone
  // and then does nothing.
  listener_ = model_.Subscribe([gate = gate_, windowThread](const Change& change) {
    std::lock_guard<std::mutex> lock(gate->mutex);
    WindowView* view = gate->view;
    if (view == nullptr) return;
    const bool here = QThread::currentThread() == windowThread;
    // Notices and questions are queued even on the window thread, so the dialog and the robot's
    // Answer run from the event loop rather than inside the model's notification.
    if (here && change.kind != ChangeKind::kNotice && change.kind != ChangeKind::kQuestion) {
      view->Apply(change);
      return;
    }
    // The change is copied into the call, and Qt drops a queued call whose context object has been
    // deleted.
    QMetaObject::invokeMethod(view, [view, change] { view->Apply(change); }, Qt::QueuedConnection);
  });

  ConnectEdits();
  connect(window_, &MainWindow::pageMade, this, &WindowView::BindPage);  // a page first shown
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
    // Only controls already made are connected here; controls on later pages are connected by
    // BindPage.
    if (QWidget* control = window_->Made<QWidget>(FromLocal(spec.control))) ConnectSetting(spec.id, control);
  }
  for (RobotList list : kRobotLists) ConnectList(list);
  ConnectScope();
}

void WindowView::ConnectSetting(Setting setting, QWidget* control) {
  // An edit sets the chosen group's own value, or the common one.
  auto setOn = [this, setting](bool on) {
    // A value written by ShowSetting itself is not echoed back into the model.
    if (syncing_) return;
    if (scope_.empty()) return model_.SetOn(setting, on);
    model_.SetGroupOn(scope_, setting, on);
  };
  auto setText = [this, setting](const std::string& text) {
    if (syncing_) return;
    if (scope_.empty()) return model_.SetText(setting, text);
    model_.SetGroupText(scope_, setting, text);
  };
  if (auto* box = qobject_cast<QCheckBox*>(control)) {
    connect(box, &QCheckBox::toggled, this, setOn);
  } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    connect(edit, &QLineEdit::textChanged, this, [setText](const QString& text) { setText(ToLocal(text)); });
  } else if (auto* multi = qobject_cast<QPlainTextEdit*>(control)) {
    // Widget line ends are converted back before the text goes to local encoding.
    connect(multi, &QPlainTextEdit::textChanged, this,
            [setText, multi] { setText(ToLocal(FromWidgetLines(multi->toPlainText()))); });
  }
}

// Called once a page is made; it connects and shows only the settings and lists whose controls are
// in that page.
void WindowView::BindPage(QWidget* page) {
  for (const SettingSpec& spec : SettingTable()) {
    QWidget* control = page->findChild<QWidget*>(FromLocal(spec.control));
    if (control == nullptr) continue;
    ConnectSetting(spec.id, control);
    ShowSetting(spec.id);
  }
  for (RobotList list : kRobotLists) {
    if (page->findChild<ReportList*>(FromLocal(ListName(list))) == nullptr) continue;
    ConnectList(list);
    ShowList(list);
  }
}

void WindowView::ConnectScope() {
  // The first item is the common scope and is kept; each group item carries its local name as
  // data.
  auto* scopes = window_->Made<QComboBox>(QString::fromUtf8("组合框_设置对象"));
  if (scopes == nullptr) return;
  connect(scopes, &QComboBox::currentIndexChanged, this, [this, scopes] {
    if (syncing_) return;
    scope_ = ToLocal(scopes->currentData().toString());
    // Switching scope shows every setting again as the chosen group sees it.
    for (const SettingSpec& spec : SettingTable()) ShowSetting(spec.id);
  });
  if (auto* clear = window_->Made<QPushButton>(QString::fromUtf8("按钮_清除群设置"))) {
    connect(clear, &QPushButton::clicked, this, [this] {
      // The clear button does nothing while the common values are chosen.
      if (!scope_.empty()) model_.ClearGroupValues(scope_);
    });
  }
}

void WindowView::ShowScopes() {
  auto* scopes = window_->Made<QComboBox>(QString::fromUtf8("组合框_设置对象"));
  if (scopes == nullptr) return;
  const RobotState state = model_.Snapshot();
  std::vector<std::string> names;
  auto add = [&](const std::string& name) {
    // Names are kept once each, in order: listed groups first, then groups with their own values
    // that are not listed. Empty names are skipped.
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  };
  for (const GroupRow& row : state.groups) add(row.name);
  for (const std::string& name : state.settings.GroupsWithOwnValues()) add(name);
  // Rebuilding the items changes the combo's index, and syncing_ keeps that change from resetting
  // scope_.
  syncing_ = true;
  while (scopes->count() > 1) scopes->removeItem(1);
  for (const std::string& name : names) scopes->addItem(DisplayString(name), FromLocal(name));
  const int chosen = scopes->findData(FromLocal(scope_));
  scopes->setCurrentIndex(chosen < 0 ? 0 : chosen);
  syncing_ = false;
  if (chosen < 0 && !scope_.empty()) {  // the chosen group is gone: back to the common values
    scope_.clear();
    for (const SettingSpec& spec : SettingTable()) ShowSetting(spec.id);
  }
}

void WindowView::ConnectList(RobotList list) {
  ReportList* rows = window_->Made<ReportList>(FromLocal(ListName(list)));
  if (rows == nullptr) return;
  // Only column 0 carries the tick; other edits are ignored.
  connect(rows, &QTreeWidget::itemChanged, this, [this, rows, list](QTreeWidgetItem* item, int column) {
    if (syncing_ || column != 0) return;
    const int row = rows->indexOfTopLevelItem(item);
    const RowId id = rows->RowId(row);
    const bool ticked = rows->IsTicked(row);
    switch (list) {
      case RobotList::kGroups: return model_.TickGroup(id, ticked);
      case RobotList::kMembers: return model_.TickMember(id, ticked);
      case RobotList::kAdmins: return model_.TickAdmin(id, ticked);
      case RobotList::kBlacklist: return model_.TickBlacklistRow(id, ticked);
      case RobotList::kRemovals: return;  // a record: its ticks mean nothing
    }
  });
}

void WindowView::ShowSetting(Setting setting) {
  const SettingSpec& spec = SpecOf(setting);
  const Settings settings = model_.CurrentSettings();
  QWidget* control = window_->Made<QWidget>(FromLocal(spec.control));
  if (control == nullptr) return;
  // The chosen group's value (its own, or the common one), or the common value.
  const bool on = settings.On(setting, scope_);
  const std::string& value = settings.Text(setting, scope_);
  const GroupValues* own = scope_.empty() ? nullptr : settings.Own(scope_);
  syncing_ = true;
  if (auto* box = qobject_cast<QCheckBox*>(control)) {
    // Each control is written only when its value differs, so no needless signal is raised.
    if (box->isChecked() != on) box->setChecked(on);
  } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    const QString text = FromLocal(value);
    if (edit->text() != text) edit->setText(text);
  } else if (auto* multi = qobject_cast<QPlainTextEdit*>(control)) {
    const QString text = ToWidgetLines(FromLocal(value));
    if (multi->toPlainText() != text) multi->setPlainText(text);
  }
  // In a group scope, only settings that apply per group can be edited.
  control->setEnabled(scope_.empty() || spec.perGroup);
  // Bold marks a setting for which the chosen group holds its own value.
  const bool bold = own != nullptr && own->count(setting) > 0;
  if (control->font().bold() != bold) {  // a font set anew re-resolves the control's and its children's
    QFont font = control->font();
    font.setBold(bold);
    control->setFont(font);
  }
  syncing_ = false;
}

void WindowView::ShowList(RobotList list) {
  ReportList* rows = window_->Made<ReportList>(FromLocal(ListName(list)));
  if (rows == nullptr) return;
  const RobotState state = model_.Snapshot();
  syncing_ = true;
  switch (list) {
    case RobotList::kGroups: rows->ShowRows(ListRows(state.groups)); break;
    case RobotList::kMembers: rows->ShowRows(ListRows(state.members)); break;
    case RobotList::kAdmins: rows->ShowRows(ListRows(state.admins)); break;
    case RobotList::kRemovals: rows->ShowRows(ListRows(state.removals)); break;
    case RobotList::kBlacklist: rows->ShowRows(ListRows(state.blacklist)); break;
  }
  syncing_ = false;
}

void WindowView::ShowLogTail() {
  auto* log = window_->Made<QPlainTextEdit>(QString::fromUtf8("编辑框_jilu"));
  // shownLog_ is a byte offset into the log. With 100 bytes shown and a 30-byte tail it becomes
  // 130. It stays unchanged while the log box is not made, so the whole tail shows once the box
  // exists.
  const std::string tail = model_.LogSince(shownLog_);
  if (log == nullptr || tail.empty()) return;
  shownLog_ += tail.size();
  // Inserting at the end keeps the log's own line breaks and adds none between tails.
  QTextCursor cursor(log->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(ToWidgetLines(DisplayString(tail)));
  log->ensureCursorVisible();
}

void WindowView::Apply(const Change& change) {
  switch (change.kind) {
    case ChangeKind::kSetting:
      return ShowSetting(change.setting);
    case ChangeKind::kGroupSetting:
      // A group's own value can add that group to the scope list.
      ShowScopes();
      return ShowSetting(change.setting);
    case ChangeKind::kGroups:
      ShowScopes();
      return ShowList(RobotList::kGroups);
    case ChangeKind::kRemovals:
      return ShowList(RobotList::kRemovals);
    case ChangeKind::kBlacklist:
      return ShowList(RobotList::kBlacklist);
    case ChangeKind::kMembers:
      return ShowList(RobotList::kMembers);
    case ChangeKind::kAdmins:
      return ShowList(RobotList::kAdmins);
    case ChangeKind::kLog:
      return ShowLogTail();
    case ChangeKind::kDetails:
      if (auto* details = window_->Made<QPlainTextEdit>(QString::fromUtf8("编辑框_公告"))) {
        details->setPlainText(ToWidgetLines(DisplayString(model_.Details())));
      }
      return;
    case ChangeKind::kBalloon:
      // The change's number is the balloon kind.
      tray_->ShowBalloon(change.title, change.text, change.number);
      return;
    case ChangeKind::kSound:
      sound_->Play();
      return;
    case ChangeKind::kTrayIcon:
      // The change's text is the tip; the icon is the program's own icon file.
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
      if (auto* status = window_->Made<QLabel>(QString::fromUtf8("标签_连接状态"))) {
        const QString text = ExplainFailure(DisplayString(model_.StatusText()));
        status->setText(text);
        status->setToolTip(text);
      }
      return;
    case ChangeKind::kDatabaseFault:
      if (auto* fault = window_->Made<QLabel>(QString::fromUtf8("标签_数据库状态"))) {
        const QString text = DisplayString(model_.DatabaseFault());
        QPalette red = fault->palette();  // a palette, not a style sheet: no style engine for one label
        red.setColor(QPalette::WindowText, QColor(0xc0, 0x00, 0x00));
        fault->setPalette(red);
        fault->setWordWrap(true);
        fault->setText(text);
        fault->setToolTip(text);
      }
      return;
    case ChangeKind::kTimer:
      // The change's number is the timer's new interval.
      window_->SetTimerInterval(FromLocal(TimerName(change.timer)), change.number);
      return;
    case ChangeKind::kNotice:
      if (notice_) notice_(DisplayString(change.text));
      return;
    case ChangeKind::kQuestion:
      // The change's number identifies the question; the answer is false when there is no confirm
      // function.
      robot_.Answer(change.number, confirm_ && confirm_(ToWidgetLines(DisplayString(change.text))));
      return;
    case ChangeKind::kOperatorIdle:
      emit operatorIdle();
      return;
    case ChangeKind::kOwnNames:
      // Own names have nothing to show in the window.
      return;
  }
}

}  // namespace qunbot
