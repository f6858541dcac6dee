#include "robot/session/reattach_served.h"

#include <algorithm>
#include <map>

#include "robot/session/chat_service.h"
#include "net/display_text.h"
#include "robot/robot_context.h"

namespace qunbot {
namespace {

// The rows of the group list by group name as the operator sees it, top to bottom. Names are
// matched in that form: the group list has a group's emoji markup flattened (the contact list's
// form) and an admin's group name has it as sent (the member reply's form).
class RowsByName {
 public:
  explicit RowsByName(const RobotState& state) {
    for (const GroupRow& row : state.groups) rows_[DisplayText(row.name)].push_back(row);
  }
  bool empty() const { return rows_.empty(); }
  const std::vector<GroupRow>* Find(const std::string& name) const {
    const auto found = rows_.find(DisplayText(name));
    return found == rows_.end() ? nullptr : &found->second;
  }

 private:
  std::map<std::string, std::vector<GroupRow>> rows_;
};

void Log(RobotModel& model, const std::string& text) { model.Log(text + "\r\n"); }

// Ticks the kept groups; returns how many were ticked. `kept` gets those that stay kept without
// being attached: names that fit more groups than were ticked.
int TickGroups(RobotModel& model, const std::vector<std::string>& groups, const RowsByName& rows,
               std::vector<std::string>* kept) {
  int ticked = 0;
  std::vector<RowId> toTick;
  std::map<std::string, int> wanted;  // name → how many groups of that name were ticked
  for (const std::string& name : groups) ++wanted[name];
  for (const auto& [name, count] : wanted) {
    const std::vector<GroupRow>* found = rows.Find(name);
    if (found == nullptr) {
      Log(model, "勾选过的群【" + name + "】不在群列表中，不再保留");
    } else if (found->size() != static_cast<size_t>(count)) {
      Log(model, "群列表中有" + std::to_string(found->size()) + "个群名为【" + name +
                      "】，无法确定勾选哪个，请手动勾选");
      kept->insert(kept->end(), count, name);
    } else {
      for (const GroupRow& row : *found) toTick.push_back(row.id);
      ticked += count;
    }
  }
  model.TickGroups(toTick);
  return ticked;
}

// Rebuilds the admin list; returns how many admins it holds. `kept` gets the admins that stay
// kept without being attached: a group name or a member name that fits more than one, or a group
// whose members could not be fetched.
int AttachAdmins(RobotModel& model, ChatService& service, const std::vector<AdminName>& admins,
                 const RowsByName& rows, std::vector<AdminName>* kept) {
  std::vector<AdminRow> attached;
  std::map<std::string, std::vector<MemberInfo>> members;  // by group user name, fetched once
  for (const AdminName& admin : admins) {
    const std::vector<GroupRow>* found = rows.Find(admin.group);
    const std::string who = "管理员" + admin.member + "（群【" + admin.group + "】）";
    if (found == nullptr) {
      Log(model, who + "的群不在群列表中，不再保留");
      continue;
    }
    if (found->size() != 1) {
      Log(model, who + "的群名不止一个群在用，保留到下次登录");
      kept->push_back(admin);
      continue;
    }
    const std::string& group = found->front().userName;
    auto cached = members.find(group);
    if (cached == members.end()) cached = members.emplace(group, service.GetGroupMembers(group)).first;
    std::vector<const MemberInfo*> matches;
    const std::string shownMember = ShownName(admin.member);
    for (const MemberInfo& member : cached->second) {
      if (ShowsAs(member.DisplayName, shownMember)) matches.push_back(&member);
    }
    if (cached->second.empty() || matches.size() > 1) {
      Log(model, who + (cached->second.empty() ? "：群成员没有取到" : "：名字有" + std::to_string(matches.size()) +
                                                                     "名成员在用") + "，保留到下次登录");
      kept->push_back(admin);
      continue;
    }
    if (matches.empty()) {
      Log(model, who + "已不在群成员中，不再保留");
      continue;
    }
    // The row holds the names as the service gives them now, as one the operator adds does.
    attached.push_back({.number = std::to_string(attached.size() + 1), .groupName = found->front().name,
                        .groupId = group, .nick = matches.front()->DisplayName,
                        .userName = matches.front()->UserName});
  }
  const int count = static_cast<int>(attached.size());
  model.ReplaceAdmins(std::move(attached));
  return count;
}

}  // namespace

void ReattachServedLists(RobotContext& context, ChatService& service) {
  RobotModel& model = context.model;
  const ServedLists lists = context.served.Kept();
  if (lists.groups.empty() && lists.admins.empty()) return;
  const RowsByName rows(model.Snapshot());
  if (rows.empty()) {  // no group list this time (a failed contact load): keep everything
    Log(model, "群列表是空的，勾选过的群和管理员保留到下次登录");
    model.ReplaceAdmins({});
    context.served.SetUnattached(lists);
    return;
  }
  ServedLists kept;
  const int groups = TickGroups(model, lists.groups, rows, &kept.groups);
  const int admins = AttachAdmins(model, service, lists.admins, rows, &kept.admins);
  context.served.SetUnattached(kept);
  Log(model, "恢复勾选的群" + std::to_string(groups) + "个、管理员" + std::to_string(admins) + "名");
}

}  // namespace qunbot
