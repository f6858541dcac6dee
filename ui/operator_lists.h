// OperatorLists: the operator's handlers on the three lists of the main window: the double-click
// on the group list, the member list's pop-up menu "菜单" (清空邀请统计, 增加管理员, 删除管理员,
// 踢掉群成员, 查明细, 查成员) and the member search button `按钮1`.
//
// Handlers start on the window thread. Service and database calls (GetGroupMembers,
// RemoveGroupMember, DeleteInvitationsOf, ForEachInvitation) run on worker threads, one job at a
// time in the order the operator asked for them, so the window never freezes; their results come
// back as queued calls and the lists, the log and the balloons change on the window thread.
// A command or search chosen while earlier jobs are still under way runs after them, so it acts on
// the lists as they leave them; otherwise it acts on the rows as they stand when it is chosen.
//
// Every menu command writes a log line (what it did, or that nothing was ticked). "增加管理员" never
// makes an admin of no group: a row without its group takes the group the member list shows, or
// is refused with a log line. "清空邀请统计" counts the records first and asks the operator to
// confirm, naming the groups, members and numbers, then logs what it deleted (and what a failed
// delete left). A removal the service refuses says why, and a member who is no longer in the group
// leaves the list.
//
// Threads: create and use on the window thread. The object must outlive its jobs: destroy it only
// after Busy() has turned false (the program waits for all workers at exit while serving events).
// Failures: a failed service call leaves the lists as the operator's rules say (empty member list,
// failed removal logged with its row kept ticked); nothing throws.
#ifndef QUNBOT_UI_OPERATOR_LISTS_H_
#define QUNBOT_UI_OPERATOR_LISTS_H_

#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <memory>
#include <string>

class QMenu;
class QLineEdit;
class QPlainTextEdit;
class QWidget;
class QPoint;

namespace qunbot {

struct RobotContext;
class ReportList;

// Asks the operator a yes/no question on the window thread; true for yes.
using ConfirmHandler = std::function<bool(const QString& question)>;

class OperatorLists : public QObject {
  Q_OBJECT
 public:
  // Finds the controls by name among `window`'s children and connects the handlers.
  OperatorLists(RobotContext& context, QWidget* window);
  ~OperatorLists() override;

  // True while a job runs or waits.
  bool Busy() const { return running_ || !jobs_.empty(); }
  // Replaces the confirmation box (a QMessageBox titled "友情提示" by default).
  void SetConfirmHandler(ConfirmHandler handler) { confirm_ = std::move(handler); }

 public slots:
  void LoadSelectedGroup();
  void RunMenuCommand(const QString& command);
  void SearchMembers();
  void PopUpMenu(const QPoint& position);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  // Emitted on the window thread whenever the last queued job has finished.
  void idle();

 private:
  // `work` runs on a worker; it returns the part that must run on the window thread.
  using Job = std::function<std::function<void()>()>;
  void Enqueue(Job job);
  void StartNext();
  // Runs `step` now when no job is running or waiting, else on the window thread after them.
  void AfterPendingJobs(std::function<void()> step);

  void ClearInvitations();
  void AddAdmins();
  void DeleteAdmins();
  void RemoveMembers();
  void ShowDetails();
  void ReloadMembers();
  void NarrowMembers();
  void FillMembers(const std::string& group, bool filtered);
  // A log line (the time added here) and, with kind 1 or 2, the same words as a balloon.
  void Report(const std::string& text, int kind = 0);

  RobotContext& context_;
  ReportList* groups_ = nullptr;
  ReportList* members_ = nullptr;
  ReportList* admins_ = nullptr;
  QMenu* menu_ = nullptr;
  QLineEdit* member_filter_ = nullptr;
  QLineEdit* search_text_ = nullptr;
  QPlainTextEdit* details_ = nullptr;
  QPointer<QWidget> group_viewport_;  // watched for double-clicks below the rows
  ConfirmHandler confirm_;
  std::deque<Job> jobs_;
  bool running_ = false;
  std::shared_ptr<QPointer<OperatorLists>> self_;  // lets finished jobs find a living object
};

}  // namespace qunbot

#endif  // QUNBOT_UI_OPERATOR_LISTS_H_
