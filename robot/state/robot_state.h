// The robot's state as the rules and the views read it: the settings, the three lists and the
// account's own names, in one consistent copy (RobotModel::Snapshot).
//
// Rows carry an id that the model gives them and never reuses while the program runs, so work that
// finishes later (a removal, a counter written back) finds its row again, or finds it gone. Cells()
// gives a row's texts in its list's column order, for the views. Counters and numbers are the texts
// the lists show ("" until a join is counted), as the operator sees them.
//
// Plain values; copy freely. Texts are local text (net/local_text_codec.h).
#ifndef QUNBOT_ROBOT_STATE_ROBOT_STATE_H_
#define QUNBOT_ROBOT_STATE_ROBOT_STATE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "robot/state/setting.h"

namespace qunbot {

using RowId = std::uint64_t;

// A row of the group list `超级列表框_微信群`: 序号, 群名称, username, 总邀请, 计次邀请.
struct GroupRow {
  RowId id = 0;
  std::string number{}, name{}, userName{}, total{}, sinceLast{};
  bool ticked = false;  // a ticked group is served
  std::vector<std::string> Cells() const { return {number, name, userName, total, sinceLast}; }
};

// A row of the member list `超级列表框_群成员`: 序号, 昵称, 群昵称, username, 邀请统计, 微信群, 群id.
struct MemberRow {
  RowId id = 0;
  std::string number{}, nick{}, groupNick{}, userName{}, inviteCount{}, groupName{}, groupId{};
  bool ticked = false;
  std::vector<std::string> Cells() const {
    return {number, nick, groupNick, userName, inviteCount, groupName, groupId};
  }
};

// A row of the admin list `超级列表框_管理员`: 序号, 所在群, 群id, 群昵称, id.
struct AdminRow {
  RowId id = 0;
  std::string number{}, groupName{}, groupId{}, nick{}, userName{};
  bool ticked = false;
  std::vector<std::string> Cells() const { return {number, groupName, groupId, nick, userName}; }
};

// A row of the removal list `超级列表框_移除记录`, one removal of `移除记录`, newest first: 时间,
// 微信群, 群成员, 规则, 消息.
struct RemovedRow {
  RowId id = 0;
  std::string time, group, member, rule, message;
  bool ticked = false;
  std::vector<std::string> Cells() const { return {time, group, member, rule, message}; }
};

// A row of the blacklist `超级列表框_黑名单`: a member removed from a group by a rule or a 踢
// command, removed again at once on coming back while the group's 黑名单自动踢 is on. 序号, 微信群
// (the group's name), 群成员 (the name the group showed), 昵称 (the member's own nickname), 原因
// (the rule), 时间 (of the removal).
struct BlacklistRow {
  RowId id = 0;
  std::string number, group, member, nick, reason, time;
  bool ticked = false;
  std::vector<std::string> Cells() const { return {number, group, member, nick, reason, time}; }
};

// The lists, and their names in the window ("超级列表框_微信群", "超级列表框_群成员",
// "超级列表框_管理员", "超级列表框_移除记录", "超级列表框_黑名单", local text like every text of the
// core).
enum class RobotList { kGroups, kMembers, kAdmins, kRemovals, kBlacklist };
inline constexpr RobotList kRobotLists[] = {RobotList::kGroups, RobotList::kMembers, RobotList::kAdmins,
                                            RobotList::kRemovals, RobotList::kBlacklist};
const char* ListName(RobotList list);

// A list the model replaces whole at each of its (rare) changes, shared by every snapshot that
// holds it, so that the snapshot the rules take for each message copies none of its rows.
template <typename Row>
class SharedRows {
 public:
  SharedRows() : rows_(std::make_shared<const std::vector<Row>>()) {}
  SharedRows(std::vector<Row> rows) : rows_(std::make_shared<const std::vector<Row>>(std::move(rows))) {}
  const std::vector<Row>& rows() const { return *rows_; }
  auto begin() const { return rows_->begin(); }
  auto end() const { return rows_->end(); }
  size_t size() const { return rows_->size(); }
  bool empty() const { return rows_->empty(); }
  const Row& operator[](size_t i) const { return (*rows_)[i]; }

 private:
  std::shared_ptr<const std::vector<Row>> rows_;
};

// How many of the newest removals the model keeps for the views.
inline constexpr size_t kShownRemovals = 500;

struct RobotState {
  Settings settings;
  std::vector<GroupRow> groups;
  std::vector<MemberRow> members;
  std::vector<AdminRow> admins;
  SharedRows<RemovedRow> removals;  // the newest removals, newest first (at most kShownRemovals)
  SharedRows<BlacklistRow> blacklist;
  std::string ownNickName;  // `OwnNickName`, set at each login
  std::string ownUserName;  // `OwnUserName`, set at each login and session refresh
};

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_STATE_ROBOT_STATE_H_
