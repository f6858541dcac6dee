// WindowView: the main window as one view of the robot's model.
//
// Edits go in: a check box, a text box or a tick on a list row changes the model at once (a rule
// reads it from the next message on); the timers' ticks and the QR picture's click call the robot.
// Changes come out: every change the model announces is shown — settings, the three lists, the log,
// the details box, balloons, the alert sound, the tray icon, the caption, the QR picture, the status
// line, the timers' intervals, notices and questions. A change made on the window thread is shown
// at once; one made by a worker is carried to the window thread by a queued call, so the window
// thread never waits for a worker and no worker ever waits for the window. Notices and questions
// are always shown from the window's event loop, never inside the change that announced them.
//
// The settings the form shows and edits are those of the scope chosen in `组合框_设置对象`: every
// group's (the common values, as before) or one group's: its own values (in bold) where it has
// them, the common ones elsewhere, and an edit sets the group's own value; a setting no group may
// have of its own is then greyed out. "清除本群的设置" drops the group's own values.
//
// Notices ("建立数据库", "登入失败：…") open a box the operator closes; nobody waits for it. A
// question ("清空邀请统计" asks one) is answered through the ConfirmHandler and Robot::Answer.
// Both handlers can be replaced (tests record and answer).
//
// A tab page whose controls the window makes later (when it first shows) is bound then: it shows
// what the model holds at that moment.
//
// Threads: create, use and destroy on the window thread. The robot and the window must outlive the
// view; the view unsubscribes when destroyed and no change reaches it afterwards.
#ifndef QUNBOT_APP_WINDOW_VIEW_H_
#define QUNBOT_APP_WINDOW_VIEW_H_

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "robot/robot.h"

namespace qunbot {

class MainWindow;
class TrayNotifier;
class AlertSound;
class ReportList;

// Shows a notice (the box titled "友情提示"); returns at once.
using NoticeHandler = std::function<void(const QString& text)>;
// Asks the operator a yes/no question; true for yes.
using ConfirmHandler = std::function<bool(const QString& question)>;

class WindowView : public QObject {
  Q_OBJECT
 public:
  WindowView(Robot& robot, MainWindow* window, TrayNotifier* tray);
  ~WindowView() override;

  void SetNoticeHandler(NoticeHandler handler) { notice_ = std::move(handler); }
  void SetConfirmHandler(ConfirmHandler handler) { confirm_ = std::move(handler); }
  AlertSound* Sound() const { return sound_; }

 signals:
  // The last queued operator command has finished (shown on the window thread).
  void operatorIdle();

 private:
  struct Gate;
  void Apply(const Change& change);
  void ShowSetting(Setting setting);
  void ShowScopes();
  void ConnectScope();
  void ShowList(RobotList list);
  void ShowLogTail();
  void ConnectEdits();
  void ConnectSetting(Setting setting, QWidget* control);
  // Shows the model in the controls of a page made after the view, and takes their edits.
  void BindPage(QWidget* page);
  void ConnectList(RobotList list);

  Robot& robot_;
  RobotModel& model_;
  MainWindow* window_;
  TrayNotifier* tray_;
  AlertSound* sound_;
  NoticeHandler notice_;
  ConfirmHandler confirm_;
  std::shared_ptr<Gate> gate_;
  int listener_ = 0;
  size_t shownLog_ = 0;   // bytes of the model's log shown in the log box
  bool syncing_ = false;  // the view is writing into its widgets: their signals are not edits
  std::string scope_;     // the group whose settings the form shows; "" for the common ones
};

}  // namespace qunbot

#endif  // QUNBOT_APP_WINDOW_VIEW_H_
