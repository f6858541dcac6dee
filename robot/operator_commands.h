// The operator's commands on the three lists: listing a group's members (the group list's
// double-click), the member list's menu "菜单" (清空邀请统计, 增加管理员, 删除管理员, 踢掉群成员, 查明细,
// 查成员) and the member search ("搜索").
//
// Every command runs as a job of the OperatorQueue: one at a time, in the order asked for, on the
// queue's worker, so no view ever waits for the service or the store. A command reads the lists as
// the jobs before it left them, and writes its results into the model.
//
// Every menu command writes a log line (what it did, or that nothing was ticked). "增加管理员" never
// makes an admin of no group: a row without its group takes the group the member list shows, or
// is refused with a log line. "清空邀请统计" counts the records first and asks the operator (a
// question the views answer), naming the groups, members and numbers, then logs what it deleted (and
// what a failed delete left). A removal the service refuses says why, and a member who is no longer
// in the group leaves the list.
//
// Threads: OperatorQueue's methods from any thread; the jobs on its worker. Failures of the
// service or the store are reported in the log; nothing throws.
#ifndef QUNBOT_ROBOT_OPERATOR_COMMANDS_H_
#define QUNBOT_ROBOT_OPERATOR_COMMANDS_H_

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "robot/session/worker.h"

namespace qunbot {

struct RobotContext;

enum class MenuCommand { kClearInvitations, kAddAdmins, kDeleteAdmins, kRemoveMembers, kShowDetails, kReloadMembers };
inline constexpr MenuCommand kMenuCommands[] = {MenuCommand::kClearInvitations, MenuCommand::kAddAdmins,
                                                MenuCommand::kDeleteAdmins,     MenuCommand::kRemoveMembers,
                                                MenuCommand::kShowDetails,      MenuCommand::kReloadMembers};
// "清空邀请统计", "增加管理员", … as the menu shows them.
const char* MenuCommandText(MenuCommand command);
std::optional<MenuCommand> MenuCommandOf(const std::string& text);

// Asks the operator a yes/no question; `onYes` runs (as a job) when the answer is yes. Returns at
// once: the answer comes later, from a view.
using AskOperator = std::function<void(const std::string& question, std::function<void(std::stop_token)> onYes,
                                       std::function<void(std::stop_token)> onNo)>;

// The jobs, each run on the queue's worker.
void LoadGroupMembers(RobotContext& context, const std::string& group, bool filtered);
void ReloadMembers(RobotContext& context);
void NarrowMembers(RobotContext& context);
void RemoveTickedMembers(RobotContext& context);
void AddTickedAdmins(RobotContext& context);
void DeleteTickedAdmins(RobotContext& context);
void ShowDetails(RobotContext& context);
void ClearInvitations(RobotContext& context, const AskOperator& ask);

// One worker that runs the operator's jobs one after the other.
class OperatorQueue {
 public:
  // `onIdle` runs on the worker after the last waiting job has finished.
  OperatorQueue(WorkerTracker& tracker, std::function<void()> onIdle);
  ~OperatorQueue();  // drops the waiting jobs, lets the running one finish, joins the worker

  void Post(std::function<void(std::stop_token)> job);
  bool Busy() const;
  void RequestStop();

 private:
  void Run(std::stop_token stop);

  WorkerTracker& tracker_;
  const std::function<void()> onIdle_;
  mutable std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<std::function<void(std::stop_token)>> jobs_;  // guarded by mutex_
  bool running_ = false;                                   // guarded by mutex_: a job runs
  std::jthread thread_;
};

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_OPERATOR_COMMANDS_H_
