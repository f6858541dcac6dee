#include "robot/reattach_served.h"

#include <algorithm>
#include <map>

#include "robot/chat_service.h"
#include "robot/controls.h"
#include "robot/log_line.h"
#include "robot/robot_context.h"
#include "robot/window_port.h"

namespace qunbot {
namespace {

struct GroupRow {
  int row;
  std::string userName;
};

// The rows of the group list by group name, top to bottom.
std::map<std::string, std::vector<GroupRow>> GroupRowsByName(WindowPort& window) {
  std::map<std::string, std::vector<GroupRow>> rows;
  const int count = window.RowCount(controls::kGroupList);
  for (int row = 0; row < count; ++row) {
    rows[window.CellText(controls::kGroupList, row, controls::kGroupName)].push_back(
        {row, window.CellText(controls::kGroupList, row, controls::kGroupUserName)});
  }
  return rows;
}

void Log(WindowPort& window, const std::string& text) { window.AppendLog(LogLine(text + "\r\n")); }

// Ticks the kept groups; returns how many were ticked. `kept` gets those that stay kept without
// being attached: names that fit more groups than were ticked.
int TickGroups(WindowPort& window, const std::vector<std::string>& groups,
               const std::map<std::string, std::vector<GroupRow>>& rows, std::vector<std::string>* kept) {
  int ticked = 0;
  std::map<std::string, int> wanted;  // name → how many groups of that name were ticked
  for (const std::string& name : groups) ++wanted[name];
  for (const auto& [name, count] : wanted) {
    auto found = rows.find(name);
    if (found == rows.end()) {
      Log(window, "勾选过的群【" + name + "】不在群列表中，不再保留");
    } else if (found->second.size() != static_cast<size_t>(count)) {
      Log(window, "群列表中有" + std::to_string(found->second.size()) + "个群名为【" + name +
                      "】，无法确定勾选哪个，请手动勾选");
      kept->insert(kept->end(), count, name);
    } else {
      for (const GroupRow& row : found->second) window.SetRowTicked(controls::kGroupList, row.row, true);
      ticked += count;
    }
  }
  return ticked;
}

// Rebuilds the admin list; returns how many admins it holds. `kept` gets the admins that stay
// kept without being attached: a group name or a member name that fits more than one, or a group
// whose members could not be fetched.
int AttachAdmins(WindowPort& window, ChatService& service, const std::vector<AdminName>& admins,
                 const std::map<std::string, std::vector<GroupRow>>& rows, std::vector<AdminName>* kept) {
  const char* list = controls::kAdminList;
  window.DeleteAllRows(list);
  int attached = 0;
  std::map<std::string, std::vector<MemberInfo>> members;  // by group user name, fetched once
  for (const AdminName& admin : admins) {
    auto found = rows.find(admin.group);
    const std::string who = "管理员" + admin.member + "（群【" + admin.group + "】）";
    if (found == rows.end()) {
      Log(window, who + "的群不在群列表中，不再保留");
      continue;
    }
    if (found->second.size() != 1) {
      Log(window, who + "的群名不止一个群在用，保留到下次登录");
      kept->push_back(admin);
      continue;
    }
    const std::string& group = found->second.front().userName;
    auto cached = members.find(group);
    if (cached == members.end()) cached = members.emplace(group, service.GetGroupMembers(group)).first;
    std::vector<const MemberInfo*> matches;
    for (const MemberInfo& member : cached->second) {
      if (member.DisplayName == admin.member) matches.push_back(&member);
    }
    if (cached->second.empty() || matches.size() > 1) {
      Log(window, who + (cached->second.empty() ? "：群成员没有取到" : "：名字有" + std::to_string(matches.size()) +
                                                                     "名成员在用") + "，保留到下次登录");
      kept->push_back(admin);
      continue;
    }
    if (matches.empty()) {
      Log(window, who + "已不在群成员中，不再保留");
      continue;
    }
    const int row = window.AppendRow(list, std::to_string(++attached));
    window.SetCellText(list, row, controls::kAdminGroupName, admin.group);
    window.SetCellText(list, row, controls::kAdminGroupId, group);
    window.SetCellText(list, row, controls::kAdminNick, admin.member);
    window.SetCellText(list, row, controls::kAdminUserName, matches.front()->UserName);
  }
  return attached;
}

}  // namespace

void ReattachServedLists(RobotContext& context, ChatService& service) {
  WindowPort& window = *context.window;
  const ServedLists lists = context.served.Kept();
  if (lists.groups.empty() && lists.admins.empty()) return;
  const auto rows = GroupRowsByName(window);
  if (rows.empty()) {  // no group list this time (a failed contact load): keep everything
    Log(window, "群列表是空的，勾选过的群和管理员保留到下次登录");
    window.DeleteAllRows(controls::kAdminList);
    context.served.SetUnattached(lists);
    return;
  }
  ServedLists kept;
  const int groups = TickGroups(window, lists.groups, rows, &kept.groups);
  const int admins = AttachAdmins(window, service, lists.admins, rows, &kept.admins);
  context.served.SetUnattached(kept);
  Log(window, "恢复勾选的群" + std::to_string(groups) + "个、管理员" + std::to_string(admins) + "名");
}

}  // namespace qunbot
