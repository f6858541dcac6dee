// Who joined, the non-admin-invitation rule and the blacklist's check of newcomers.
#include <algorithm>
#include <vector>

#include "net/text_helpers.h"
#include "robot/moderation/member_names.h"
#include "robot/robot_counters.h"
#include "robot/rules/invitations.h"
#include "robot/rules/join_notice.h"
#include "robot/rules/moderation.h"
#include "robot/rules/removal.h"

namespace qunbot {
namespace {

bool IsAdminByName(const RuleEnv& env, const std::string& group, const std::string& name) {
  for (const AdminRow& admin : env.state.admins) {
    if (admin.groupId == group && admin.nick == name) return true;
  }
  return false;
}

// The removal of an invited member or of the inviter, with the notice that names the member. The
// inviter goes on the blacklist; an invitee, who broke no rule of its own, does not.
RemovalTexts InvitationTexts(const GroupMessage& message, const Offender& offender, bool inviter) {
  RemovalTexts texts;
  texts.head = "【" + message.groupName + "】删除群成员";
  texts.balloonTitle = "自动回复提示";
  texts.noticePrefix = Mention(offender);
  texts.rule = inviter ? "非管理员拉人（邀请人）" : "非管理员拉人";
  texts.message = message.content;
  texts.blacklist = inviter;
  return texts;
}

void ReportNotRemovable(const RuleEnv& env, const std::string& groupName, const std::string& name) {
  const std::string text = "【" + groupName + "】群成员" + name + "不可踢";
  env.Log(text + "\r\n");
  env.Balloon("自动回复提示", text, 2);
}

void ReportWhitelisted(const RuleEnv& env, const std::string& groupName, const std::string& name) {
  env.Log("【" + groupName + "】" + name + "在白名单中，未移除（非管理员拉人）\r\n");
}

}  // namespace

std::vector<std::string> InvitedNames(const std::string& notice) {
  return NamesSeveralInvitees(notice) ? InviteeList(notice) : std::vector<std::string>{InviteeForRemoval(notice)};
}

std::optional<JoinedMembers> FetchJoinedMembers(const RuleEnv& env, const GroupMessage& message,
                                                const std::string& notice, const std::string& leftUndone) {
  auto members = FetchMembers(env, message, leftUndone);
  if (!members) return std::nullopt;
  JoinedMembers joined;
  const auto before = env.context.rosters.Get(message.group);
  joined.rosterKnown = before.has_value();
  joined.newcomers = Newcomers(*members, before);
  joined.invitees = NewcomersNamed(joined.newcomers, InvitedNames(notice));
  joined.members = std::move(*members);
  if (!before) {
    env.context.rosters.Set(message.group, joined.members);
    return joined;
  }
  std::vector<MemberInfo> accounted;
  for (const auto& invitee : joined.invitees) {
    if (invitee) accounted.push_back(*invitee);
  }
  env.context.rosters.Add(message.group, accounted);
  return joined;
}

void KickBlacklistedNewcomers(const RuleEnv& env, const GroupMessage& message, const JoinedMembers& joined) {
  const CountedRule counted(RemovalRule::kBlacklist);
  for (const MemberInfo& newcomer : joined.newcomers) {
    const Offender offender = OffenderOf(newcomer);
    const BlacklistRow* entry = nullptr;
    for (const BlacklistRow& row : env.state.blacklist) {
      if (SameName(row.group, message.groupName) &&
          (SameName(row.member, offender.name) || (!row.nick.empty() && SameName(row.nick, offender.nickName)))) {
        entry = &row;
      }
    }
    if (entry == nullptr || !IsRemovableMember(env, offender.userName)) continue;
    if (IsWhitelisted(env, offender)) {
      env.Log("【" + message.groupName + "】" + offender.name + "在白名单中，未移除（黑名单）\r\n");
      continue;
    }
    env.Log("【" + message.groupName + "】黑名单成员" + offender.name + "再次入群，此前" + entry->time + "因" +
            entry->reason + "被移除\r\n");
    RemovalTexts texts;
    texts.head = "【" + message.groupName + "】删除黑名单成员";
    texts.noticePrefix = Mention(offender);
    texts.rule = "黑名单：" + entry->reason;
    texts.message = message.content;
    texts.blacklist = false;  // the entry stays as it was
    RemoveMember(env, message, offender, texts);
  }
}

int EnforceInvitePolicy(const RuleEnv& env, const GroupMessage& message, const std::string& notice,
                        const std::optional<JoinedMembers>& joined) {
  const std::string& groupName = message.groupName;
  const std::string inviter = InviterOf(notice);
  const bool isAdmin = IsAdminByName(env, message.group, inviter);
  const std::string own = env.state.ownNickName;
  if (inviter == "你" || inviter == own) {
    env.AlertSound();
    return 1;
  }
  const std::string head = "【" + groupName + "】" + notice;
  if (isAdmin) {
    env.Balloon("新成员", NowText() + head, 1);
    env.Log(head + "\r\n");
    return 1;
  }
  if (!joined) return 0;  // the members could not be fetched (logged): nobody is removed
  env.Balloon("新成员", NowText() + head + "邀请人为非管理员", 1);
  env.Log(head + "邀请人为非管理员\r\n");
  if (!joined->rosterKnown) {
    env.Log("【" + groupName + "】没有这次邀请之前的群成员名单，分不清被邀请的是哪位成员，未移除\r\n");
    return 0;
  }

  // Each invitee is the newest newcomer of that name not taken yet: an older member of the same
  // name, an admin or the robot is never taken for it.
  const std::vector<std::string> names = InvitedNames(notice);
  for (size_t i = 0; i < names.size(); ++i) {
    const std::optional<MemberInfo>& invitee = joined->invitees[i];
    if (!invitee) {
      env.Log("【" + groupName + "】找不到新入群的" + names[i] + "，分不清被邀请的是哪位成员，未移除\r\n");
      continue;
    }
    if (invitee->DisplayName == own || invitee->UserName == env.state.ownUserName) {
      // The self case: an invitee shown under the robot's own nickname stops the rule and records.
      ReportNotRemovable(env, groupName, invitee->DisplayName);
      env.AlertSound();
      return 1;
    }
    const Offender offender = OffenderOf(*invitee);
    if (!IsRemovableMember(env, invitee->UserName)) {
      ReportNotRemovable(env, groupName, offender.name);
    } else if (IsWhitelisted(env, offender)) {
      ReportWhitelisted(env, groupName, offender.name);
    } else {
      RemoveMember(env, message, offender, InvitationTexts(message, offender, false));
    }
  }
  if (env.On(Setting::kDoubleKick)) {
    // The inviter was in the group before the notice; two older members of that name cannot be
    // told apart.
    std::vector<const MemberInfo*> candidates;
    for (const MemberInfo& member : joined->members) {
      const bool isNew = std::any_of(joined->newcomers.begin(), joined->newcomers.end(),
                                     [&](const MemberInfo& n) { return n.UserName == member.UserName; });
      if (member.DisplayName == inviter && !isNew) candidates.push_back(&member);
    }
    if (candidates.size() > 1) {
      env.Log("【" + groupName + "】有" + std::to_string(candidates.size()) + "名群成员叫" + inviter +
              "，分不清邀请人是哪位，未移除\r\n");
    } else if (candidates.size() == 1) {
      const Offender offender = OffenderOf(*candidates.front());
      if (!IsRemovableMember(env, offender.userName)) {
        ReportNotRemovable(env, groupName, offender.name);
      } else if (IsWhitelisted(env, offender)) {
        ReportWhitelisted(env, groupName, offender.name);
      } else {
        RemoveMember(env, message, offender, InvitationTexts(message, offender, true));
      }
    }
  }
  return 0;
}

}  // namespace qunbot
