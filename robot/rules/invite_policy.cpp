// The non-admin-invitation rule.
#include <vector>

#include "net/text_helpers.h"
#include "robot/rules/invitations.h"
#include "robot/rules/join_notice.h"
#include "robot/rules/moderation.h"

namespace qunbot {
namespace {

bool IsAdminByName(const RuleEnv& env, const std::string& group, const std::string& name) {
  for (const AdminRow& admin : env.state.admins) {
    if (admin.groupId == group && admin.nick == name) return true;
  }
  return false;
}

void RemoveShownAs(const RuleEnv& env, const std::string& group, const std::string& groupName,
                   const MemberInfo& member, const std::string& shownAs) {
  const std::string head = "【" + groupName + "】删除群成员" + shownAs;
  if (env.service.RemoveGroupMember(group, member.UserName) == 1) {
    env.Log(head + "成功\r\n");
    env.Balloon("自动回复提示", head + "成功", 1);
    env.DropRemovedMember(group, member.UserName);
  } else {
    env.Log(head + "失败\r\n");
    env.Balloon("自动回复提示", head + "失败", 2);
  }
  SendViolationNotice(env, group, member.NickName);
}

void ReportNotRemovable(const RuleEnv& env, const std::string& groupName,
                        const std::string& name) {
  const std::string text = "【" + groupName + "】群成员" + name + "不可踢";
  env.Log(text + "\r\n");
  env.Balloon("自动回复提示", text, 2);
}

}  // namespace

int EnforceInvitePolicy(const RuleEnv& env, const std::string& group, const std::string& notice,
                        const std::string& groupName) {
  const std::string inviter = InviterOf(notice);
  const bool isAdmin = IsAdminByName(env, group, inviter);
  const std::string own = env.state.ownNickName;
  if (inviter == "你" || inviter == own) {
    env.AlertSound();
    return 1;
  }
  const std::vector<MemberInfo> members = env.service.GetGroupMembers(group);
  const std::string head = "【" + groupName + "】" + notice;
  if (isAdmin) {
    env.Balloon("新成员", NowText() + head, 1);
    env.Log(head + "\r\n");
    return 1;
  }
  env.Balloon("新成员", NowText() + head + "邀请人为非管理员", 1);
  env.Log(head + "邀请人为非管理员\r\n");

  // The self case: an invitee shown under the robot's own nickname stops the rule and records.
  auto selfCase = [&](const MemberInfo& member) {
    ReportNotRemovable(env, groupName, member.DisplayName);
    env.AlertSound();
    return 1;
  };
  if (!NamesSeveralInvitees(notice)) {
    const std::string invitee = InviteeForRemoval(notice);
    for (const MemberInfo& member : members) {
      if (member.DisplayName != invitee) continue;
      if (member.DisplayName == own) return selfCase(member);
      RemoveShownAs(env, group, groupName, member, member.DisplayName);
    }
  } else {
    for (const std::string& name : InviteeList(notice)) {
      for (const MemberInfo& member : members) {
        if (member.NickName != name) continue;
        if (member.DisplayName == own) return selfCase(member);
        RemoveShownAs(env, group, groupName, member, member.NickName);
        break;
      }
    }
  }
  if (env.On(Setting::kDoubleKick)) {
    for (const MemberInfo& member : members) {
      if (member.DisplayName != inviter) continue;
      if (IsRemovableMember(env, member.UserName)) {
        RemoveShownAs(env, group, groupName, member, member.DisplayName);
        return 0;
      }
      ReportNotRemovable(env, groupName, member.DisplayName);
    }
  }
  return 0;
}

}  // namespace qunbot
