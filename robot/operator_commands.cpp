/*
 * Carries out the operator's menu commands against the model, the web client and the invitation
 * store. Most commands take a Snapshot of the model, act on its ticked rows and report each
 * outcome as a log line, sometimes also as a balloon. ClearInvitations counts matching records,
 * asks through `ask`, and deletes and recounts only in the confirm callback, which shares
 * ownership of the counts. OperatorQueue's thread pops posted jobs in order, runs each without its
 * mutex and calls onIdle when the queue drains.
 */
#include "robot/operator_commands.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "net/text_helpers.h"
#include "robot/moderation/member_names.h"
#include "robot/session/connection_report.h"
#include "robot/name_filter.h"
#include "robot/robot_context.h"
#include "storage/invitation_store.h"
#include "webwx/webwx_client.h"

namespace qunbot {
namespace {

using RecordCounts = std::map<std::pair<std::string, std::string>, int>;  // (inviter, group) → rows

// A log line and, with kind 1 or 2, the same words as a balloon.
void Report(RobotContext& context, const std::string& text, int kind = 0) {
  context.model.Log(text + "\r\n");
  // `kind` is passed on as the balloon's kind; 0 gives a log line only.
  if (kind != 0) context.model.Balloon("操作提示", text, kind);
}

std::vector<MemberRow> TickedMembers(const RobotState& state) {
  std::vector<MemberRow> rows;
  for (const MemberRow& row : state.members) {
    if (row.ticked) rows.push_back(row);
  }
  return rows;
}

std::string NameInGroup(const GroupMember& member) {
  // An empty group nickname falls back to the nickname.
  return member.DisplayName.empty() ? member.NickName : member.DisplayName;
}

// The invitation records of each (inviter, group), counted in one walk, under the group's name as
// whatever form the records hold the names in: the member list names a group in the form the
// member reply gives (an emoji as the service's markup), records of earlier versions in the group
// list's (the markup flattened), this version's in the shown form, so a name is found in any form
// (robot/moderation/member_names.h). `keys` in the member list's form; the counts come back under
// the same keys (the store's deletion matches every form too).
RecordCounts CountRecords(InvitationStore& store, const RecordCounts& keys) {
  RecordCounts counts;
  store.ForEachInvitation([&](const std::string& inviter, const std::string&, const std::string& group,
                              const std::string&) {
    for (const auto& [key, unused] : keys) {
      if (SameName(key.first, inviter) && SameName(key.second, group)) {
        ++counts[key];
        // A record counts under the first matching key only, so overlapping keys never count it
        // twice.
        break;
      }
    }
    return true;
  });
  return counts;
}

// A removal from the menu, in `移除记录` and the removal list (never on the blacklist: the operator
// decides).
void RecordOperatorRemoval(RobotContext& context, const MemberRow& row) {
  const RemovalRow record{NowText(), row.groupName, row.groupNick, "手动踢人", ""};
  std::string why;
  // With no store, or a failed insert, only a log line is written and the removal list stays as it
  // is; `why` stays empty when there is no store.
  if (context.store == nullptr || !context.store->InsertRemoval(record, &why)) {
    Report(context, "【" + row.groupName + "】移除" + row.groupNick + "的记录未能写入数据库：" + why);
    return;
  }
  context.model.AddRemoval({0, record.time, record.group, record.member, record.rule, record.message, false});
}

}  // namespace

const char* MenuCommandText(MenuCommand command) {
  switch (command) {
    case MenuCommand::kClearInvitations: return "清空邀请统计";
    case MenuCommand::kAddAdmins: return "增加管理员";
    case MenuCommand::kDeleteAdmins: return "删除管理员";
    case MenuCommand::kRemoveMembers: return "踢掉群成员";
    case MenuCommand::kShowDetails: return "查明细";
    case MenuCommand::kReloadMembers: return "查成员";
  }
  // Reached only for a value outside the listed commands.
  return "";
}

std::optional<MenuCommand> MenuCommandOf(const std::string& text) {
  for (MenuCommand command : kMenuCommands) {
    // The text must equal a command's text exactly.
    if (text == MenuCommandText(command)) return command;
  }
  return std::nullopt;
}

void LoadGroupMembers(RobotContext& context, const std::string& group, bool filtered) {
  // Cleared first, so a failed fetch leaves an empty list rather than the previous group's rows.
  context.model.ReplaceMembers({});
  const std::string filter = filtered ? context.model.CurrentSettings().Text(Setting::kMemberFilter) : "";
  GroupInfo info;
  if (context.client != nullptr) context.client->GetGroupMembers(group, info);
  // Every row names its group: the one asked for when the reply leaves it out.
  if (info.UserName.empty()) info.UserName = group;
  std::vector<MemberRow> rows;
  for (const GroupMember& member : info.Members) {
    const std::string name = NameInGroup(member);
    if (filtered && !ContainsFilter(name, filter)) continue;
    // Numbers count kept rows only, so a filtered list is numbered 1, 2, 3 without gaps.
    rows.push_back({.number = std::to_string(rows.size() + 1), .nick = member.NickName, .groupNick = name,
                    .userName = member.UserName, .groupName = info.NickName, .groupId = info.UserName});
  }
  const int count = static_cast<int>(rows.size());
  context.model.ReplaceMembers(std::move(rows));
  if (filtered) {
    Report(context, "查成员【" + info.NickName + "】：" + std::to_string(count) + "名成员的群昵称含“" + filter + "”");
  }
}

void ReloadMembers(RobotContext& context) {
  const RobotState state = context.model.Snapshot();
  // The group is read from the first row, since a loaded list holds one group.
  const std::string group = state.members.empty() ? "" : state.members.front().groupId;
  if (group.empty()) {
    context.model.ReplaceMembers({});
    Report(context, "查成员：成员列表没有群，请先双击一个群");
    return;
  }
  LoadGroupMembers(context, group, true);
}

void NarrowMembers(RobotContext& context) {
  const std::string text = context.model.CurrentSettings().Text(Setting::kSearchText);
  // With an empty search text, rows whose group nickname is empty are filtered out and all others
  // stay.
  context.model.FilterMembers([&](const MemberRow& row) { return ContainsFilter(row.groupNick, text); });
}

void RemoveTickedMembers(RobotContext& context) {
  const std::vector<MemberRow> rows = TickedMembers(context.model.Snapshot());
  if (rows.empty()) {
    Report(context, "踢掉群成员：没有勾选的群成员");
    return;
  }
  WebWxClient* client = context.client;
  // Each group's members are fetched at most once per command, however many of its rows are
  // refused.
  std::map<std::string, std::vector<std::string>> stillThere;  // group → member user names, asked once
  for (const MemberRow& row : rows) {
    ServiceProblem problem;
    const bool removed = client != nullptr && client->RemoveGroupMember(row.groupId, row.userName, &problem) == 1;
    // Refused: is the member still in the group? A member who has gone leaves the list.
    bool gone = false;
    // Without a client, or when the service was unreachable, no membership check is made and the
    // row stays.
    if (!removed && client != nullptr && problem.kind != ServiceProblem::Kind::kUnreachable) {
      auto members = stillThere.find(row.groupId);
      if (members == stillThere.end()) {
        GroupInfo info;
        client->GetGroupMembers(row.groupId, info);
        std::vector<std::string> names;
        for (const GroupMember& member : info.Members) names.push_back(member.UserName);
        members = stillThere.emplace(row.groupId, std::move(names)).first;
      }
      // An empty fetched list means unknown, not gone, so a failed fetch never deletes a row.
      gone = !members->second.empty() &&
             std::find(members->second.begin(), members->second.end(), row.userName) == members->second.end();
    }
    // For example, a refused removal of a member no longer listed reports "该成员已不在群中" instead of
    // the service's problem.
    const std::string why = removed ? "" : gone ? "该成员已不在群中" : ProblemText(problem);
    std::string text = "【" + row.groupName + "】删除群成员" + row.groupNick + (removed ? "成功" : "失败");
    // The balloon is shown before the reason is appended, so only the log line carries it.
    context.model.Balloon("踢人提示", text, removed ? 1 : 2);
    if (!why.empty()) text += "（" + why + "）";
    context.model.Log(text + "\r\n");
    if (removed) context.counters.CountRemoval(RemovalRule::kOperator);
    if (removed) {
      context.statistics.CountRemoval(context.clock->Now(), row.groupName, RemovalRule::kOperator);
      context.statistics.LearnName(row.groupId, row.userName, row.groupNick.empty() ? row.nick : row.groupNick);
    }
    if (removed) RecordOperatorRemoval(context, row);
    // A refused member who is still in the group keeps its row, tick included, for another try.
    if (removed || gone) context.model.DeleteMember(row.id);
  }
}

void AddTickedAdmins(RobotContext& context) {
  const RobotState state = context.model.Snapshot();
  // The group the member list shows: the one its rows name.
  std::string shownName, shownId;
  // The first row with a group id names the group for rows that have none.
  for (const MemberRow& row : state.members) {
    if (!row.groupId.empty()) {
      shownId = row.groupId;
      shownName = row.groupName;
      break;
    }
  }
  // Numbering continues after the existing admins: with 3, the first one added is "4".
  int number = static_cast<int>(state.admins.size());
  bool any = false;
  for (const MemberRow& row : state.members) {
    if (!row.ticked) continue;
    any = true;
    const bool named = !row.groupId.empty();
    const std::string groupId = named ? row.groupId : shownId;
    const std::string groupName = named ? row.groupName : shownName;
    if (groupId.empty()) {
      Report(context, "增加管理员：" + row.groupNick + "没有所在的群，未增加；请先双击一个群再选成员", 2);
      continue;
    }
    context.model.AppendAdmin({.number = std::to_string(++number), .groupName = groupName, .groupId = groupId,
                               .nick = row.groupNick, .userName = row.userName});
    Report(context, "增加管理员【" + groupName + "】" + row.groupNick);
  }
  if (!any) Report(context, "增加管理员：没有勾选的群成员");
}

void DeleteTickedAdmins(RobotContext& context) {
  const RobotState state = context.model.Snapshot();
  bool any = false;
  for (auto row = state.admins.rbegin(); row != state.admins.rend(); ++row) {
    if (!row->ticked) continue;
    any = true;
    Report(context, "删除管理员【" + row->groupName + "】" + row->nick);
    context.model.DeleteAdmin(row->id);
  }
  if (!any) Report(context, "删除管理员：没有勾选的管理员");
}

void ShowDetails(RobotContext& context) {
  // Cleared first, so the pane is never left showing details for an older filter.
  context.model.SetDetails("");
  const std::string filter = context.model.CurrentSettings().Text(Setting::kMemberFilter);
  std::string text;
  int listed = 0;
  if (context.store != nullptr) {
    context.store->ForEachInvitation([&](const std::string& inviter, const std::string& invitee,
                                         const std::string& group, const std::string& date) {
      // An empty filter lists every record with any non-empty field.
      if (ContainsFilter(inviter, filter) || ContainsFilter(invitee, filter) || ContainsFilter(group, filter)) {
        text += inviter + "在" + date + "邀请" + invitee + "加入了" + group + "\r\n";
        ++listed;
      }
      return true;
    });
  }
  context.model.SetDetails(std::move(text));
  Report(context, "查明细：" + std::to_string(listed) + "条邀请记录含“" + filter + "”");
}

void ClearInvitations(RobotContext& context, const AskOperator& ask) {
  const std::vector<MemberRow> rows = TickedMembers(context.model.Snapshot());
  if (rows.empty()) {
    Report(context, "清空邀请统计：没有勾选的群成员");
    return;
  }
  InvitationStore* store = context.store;
  if (store == nullptr) return;
  // First count, then ask, then delete and count what is left.
  RecordCounts keys;
  // Duplicate ticked rows collapse into one key.
  for (const MemberRow& row : rows) keys[{row.groupNick, row.groupName}] = 0;
  // Shared, so the confirm callback owns the counts however long after this call `ask` runs it.
  const auto counts = std::make_shared<RecordCounts>(CountRecords(*store, keys));
  int total = 0;
  std::string list;
  for (const auto& [key, count] : *counts) {
    total += count;
    list += "\r\n群【" + key.second + "】" + key.first + " " + std::to_string(count) + "条";
  }
  if (total == 0) {
    Report(context, "清空邀请统计：勾选的成员在这些群里没有邀请记录");
    return;
  }
  const std::string question =
      "清空邀请统计将删除以下邀请记录，共" + std::to_string(total) + "条：" + list + "\r\n\r\n确定删除吗？";
  ask(question,
      [&context, store, counts](std::stop_token) {
        RecordCounts deleted;
        for (const auto& [key, count] : *counts) {
          // Keys without records are neither deleted nor reported.
          if (count == 0) continue;
          store->DeleteInvitationsOf(key.first, key.second);
          deleted[key] = count;
        }
        // Recounts only the deleted keys; with a count of 5 and 1 left, it reports 4 deleted and 1
        // not, as a warning balloon.
        const RecordCounts left = CountRecords(*store, deleted);
        for (const auto& [key, count] : deleted) {
          const auto found = left.find(key);
          const int remaining = found == left.end() ? 0 : found->second;
          std::string text = "清空邀请统计：删除群【" + key.second + "】" + key.first + "的邀请记录" +
                             std::to_string(count - remaining) + "条";
          if (remaining > 0) text += "，另有" + std::to_string(remaining) + "条未能删除";
          Report(context, text, remaining > 0 ? 2 : 0);
        }
      },
      [&context](std::stop_token) { Report(context, "清空邀请统计：已取消，没有删除记录"); });
}

OperatorQueue::OperatorQueue(WorkerTracker& tracker, std::function<void()> onIdle)
    : tracker_(tracker), onIdle_(std::move(onIdle)) {
  // Entered before the thread starts and left after Run returns, so the tracker covers the
  // worker's whole life.
  tracker_.Enter();
  thread_ = std::jthread([this](std::stop_token stop) {
    Run(stop);
    tracker_.Leave();
  });
}

OperatorQueue::~OperatorQueue() {
  thread_.request_stop();
  // A running job sees the stop through its token; join waits until it returns.
  if (thread_.joinable()) thread_.join();
}

void OperatorQueue::Post(std::function<void(std::stop_token)> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  // Notified after the lock is released, so the woken thread can take it at once.
  wake_.notify_all();
}

bool OperatorQueue::Busy() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Busy while a job runs even when the queue is empty.
  return running_ || !jobs_.empty();
}

void OperatorQueue::RequestStop() { thread_.request_stop(); }

void OperatorQueue::Run(std::stop_token stop) {
  std::unique_lock<std::mutex> lock(mutex_);
  // After a stop, the wait still returns true while jobs remain, so queued jobs run with a token
  // already stopped; the loop ends once the queue is empty.
  while (wake_.wait(lock, stop, [&] { return !jobs_.empty(); })) {
    std::function<void(std::stop_token)> job = std::move(jobs_.front());
    jobs_.pop_front();
    running_ = true;
    // Unlocked while the job runs, so Post and Busy never wait on a job.
    lock.unlock();
    job(stop);
    lock.lock();
    running_ = false;
    if (jobs_.empty() && onIdle_) {
      lock.unlock();
      // Called without the mutex, so onIdle may Post again.
      onIdle_();
      lock.lock();
    }
  }
}

}  // namespace qunbot
