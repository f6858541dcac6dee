// The steps every removal of a member shares, and the offence path of the message rules.
//
// RemoveMember: the removal request; on the service's word that it was done, the success log line
// and balloon, the member's rows leave the member list, a row in `移除记录` (shown in the removal
// list), the member on the blacklist (a rule's or a command's removal), the member's warnings
// forgotten, and then the notice to the group (`编辑框_违规`) when the removal sends one. A removal
// the service refuses gets the failure line and balloon and nothing else: no notice.
//
// Offend, for a message that breaks a rule: a member on the group's whitelist (白名单) is left
// alone (a log line says so); while the group's 警告次数 is above 0, the member's first offences
// within 24 hours get a warning in the group that names the member, the rule and the warnings
// left (WarningBook), and only the next offence removes.
//
// Threads: the message-loop worker, with the rule. Nothing here holds a lock across a call.
#ifndef QUNBOT_ROBOT_RULES_REMOVAL_H_
#define QUNBOT_ROBOT_RULES_REMOVAL_H_

#include <string>
#include <vector>

#include "robot/rules/group_message.h"
#include "robot/rules/rule_env.h"

namespace qunbot {

// The member a removal is about.
struct Offender {
  std::string userName;
  std::string name;      // the name the group shows (DisplayName); the user name when unknown
  std::string nickName;  // the member's own nickname ("" when unknown)
};

// The sender among the members; named by the user name when the list lacks it.
Offender OffenderAmong(const std::vector<MemberInfo>& members, const std::string& userName);
Offender OffenderOf(const MemberInfo& member);

// How a removal is reported and recorded.
struct RemovalTexts {
  std::string head;         // the log line and balloon read head + name + "成功" / "失败"
  std::string failureHead;  // the failure log line's head when it differs ("" = head)
  std::string balloonTitle = "踢人提示";
  bool notice = true;        // send the notice after the removal
  std::string noticePrefix;  // what the notice starts with, before the text of `编辑框_违规`
  std::string rule;          // 规则 in `移除记录` and the blacklist's 原因
  std::string message;       // the message that caused it ("" when none)
  bool blacklist = true;     // the member goes on the blacklist
};

// "@" + the name the group shows: how a notice names a member.
std::string Mention(const Offender& offender);

// True when the service removed the member.
bool RemoveMember(const RuleEnv& env, const GroupMessage& message, const Offender& offender,
                  const RemovalTexts& texts);
// The whitelist, the warnings, then RemoveMember.
void Offend(const RuleEnv& env, const GroupMessage& message, const Offender& offender,
            const RemovalTexts& texts);
// True when the group's 白名单 holds the member's name or nickname.
bool IsWhitelisted(const RuleEnv& env, const Offender& offender);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_RULES_REMOVAL_H_
