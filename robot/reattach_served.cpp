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

// Ticks the kept groups; returns those left unattached.
std::vector<std::string> TickGroups(WindowPort& window, const std::vector<std::string>& kept,
                                    const std::map<std::string, std::vector<GroupRow>>& rows) {
  std::vector<std::string> unattached;
  std::map<std::string, int> wanted;  // name → how many groups of that name were ticked
  for (const std::string& name : kept) ++wanted[name];
  for (const auto& [name, count] : wanted) {
    auto found = rows.find(name);
    const size_t have = found == rows.end() ? 0 : found->second.size();
    if (have == 0) {
      Log(window, "勾选过的群【" + name + "】不在群列表中，保留到它再出现");
    } else if (have != static_cast<size_t>(count)) {
      Log(window, "群列表中有" + std::to_string(have) + "个群名为【" + name + "】，无法确定勾选哪个，请手动勾选");
    } else {
      for (const GroupRow& row : found->second) window.SetRowTicked(controls::kGroupList, row.row, true);
      continue;
    }
    unattached.insert(unattached.end(), count, name);
  }
  return unattached;
}

// Rebuilds the admin list; returns the admins left unattached.
std::vector<AdminName> AttachAdmins(WindowPort& window, ChatService& service, const std::vector<AdminName>& kept,
                                    const std::map<std::string, std::vector<GroupRow>>& rows) {
  const char* list = controls::kAdminList;
  window.DeleteAllRows(list);
  std::vector<AdminName> unattached;
  std::map<std::string, std::vector<MemberInfo>> members;  // by group user name, fetched once
  for (const AdminName& admin : kept) {
    auto found = rows.find(admin.group);
    const std::string who = "管理员" + admin.member + "（群【" + admin.group + "】）";
    if (found == rows.end() || found->second.size() != 1) {
      Log(window, who + (found == rows.end() ? "的群不在群列表中" : "的群名不止一个群在用") + "，保留到下次登录");
      unattached.push_back(admin);
      continue;
    }
    const std::string& group = found->second.front().userName;
    auto cached = members.find(group);
    if (cached == members.end()) cached = members.emplace(group, service.GetGroupMembers(group)).first;
    std::vector<const MemberInfo*> matches;
    for (const MemberInfo& member : cached->second) {
      if (member.DisplayName == admin.member) matches.push_back(&member);
    }
    if (matches.size() != 1) {
      Log(window, who + (matches.empty() ? "不在群成员中" : "的名字有" + std::to_string(matches.size()) + "名成员在用") +
                      "，保留到下次登录");
      unattached.push_back(admin);
      continue;
    }
    const int row = window.AppendRow(list, std::to_string(window.RowCount(list) + 1));
    window.SetCellText(list, row, controls::kAdminGroupName, admin.group);
    window.SetCellText(list, row, controls::kAdminGroupId, group);
    window.SetCellText(list, row, controls::kAdminNick, admin.member);
    window.SetCellText(list, row, controls::kAdminUserName, matches.front()->UserName);
  }
  return unattached;
}

}  // namespace

void ReattachServedLists(RobotContext& context, ChatService& service) {
  WindowPort& window = *context.window;
  const ServedLists kept = context.served.Kept();
  const auto rows = GroupRowsByName(window);
  ServedLists unattached;
  unattached.groups = TickGroups(window, kept.groups, rows);
  unattached.admins = AttachAdmins(window, service, kept.admins, rows);
  context.served.SetUnattached(unattached);
  if (!kept.groups.empty() || !kept.admins.empty()) {
    Log(window, "恢复勾选的群" + std::to_string(kept.groups.size() - unattached.groups.size()) + "个、管理员" +
                    std::to_string(kept.admins.size() - unattached.admins.size()) + "名");
  }
}

}  // namespace qunbot
