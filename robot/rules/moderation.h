// Moderation: the rules that remove a group member for a message, and their helpers.
//
// Each rule takes the message as parsed where it arrived (group_message.h) and, for a member it
// finds at fault, goes the offence path (removal.h): the whitelist, the warnings, the removal with
// its report ("【G】删除群成员X成功"), its row in `移除记录`, the blacklist and the notice to the
// group (`编辑框_违规`), sent only once the service has confirmed the removal. Admins and the
// robot itself are never removed. The rules read their group's settings (a group's own value where
// it has one) and the admin list from the snapshot the message's handling started with. A length
// limit that is empty, no number or not above 0 switches both length checks off (one log line says
// so) rather than removing every speaker. The member list a rule needs is asked for once more when
// the first request fails; when both fail the rule logs it and does nothing else.
//
// Threads: run on the message-loop worker. No lock is held while the model or the service is
// called. Failures of the service are reported by the rules' failure texts.
#ifndef QUNBOT_ROBOT_RULES_MODERATION_H_
#define QUNBOT_ROBOT_RULES_MODERATION_H_

#include <string>

#include "robot/rules/group_message.h"
#include "robot/rules/rule_env.h"

namespace qunbot {

// False for a user name listed in any row's `id` of the admin list, or equal to the robot's own
// user name; true otherwise.
bool IsRemovableMember(const RuleEnv& env, const std::string& userName);
// The sender's name (DisplayName) in the group; "" when the member list does not hold the sender,
// nullopt when the member list could not be fetched (logged).
std::optional<std::string> LookupSenderName(const RuleEnv& env, const GroupMessage& message);

// An admin of this group mentions a member followed by "踢": removes the first removable member
// of that name (never the robot itself, never a whitelisted member). Only while `选择框_口令踢人`
// is ticked. No notice.
void KickByCommand(const RuleEnv& env, const GroupMessage& message);
// The body matches a line of the keyword list (robot/moderation/keyword_patterns.h: plain lines
// the whole message, wildcards, regular expressions); with `选择框_踢人` also a body longer than
// the limit itself. A line that is no valid pattern is logged once, when its list is first used.
void CheckKeywords(const RuleEnv& env, const GroupMessage& message);
// A body longer than twice the limit. Lengths are bytes of code page 936: two for a GBK character,
// one for an ASCII character, the euro sign and a character the code page lacks. The notice names
// the member ("@" and the name the group shows).
void CheckMessageLength(const RuleEnv& env, const GroupMessage& message);
void KickLinkSender(const RuleEnv& env, const GroupMessage& message);
void KickPictureSender(const RuleEnv& env, const GroupMessage& message);
void KickQrCodeSender(const RuleEnv& env, const GroupMessage& message);
// More than 刷屏条数 messages within 刷屏秒数 seconds from one member (off while either is empty or
// not above 0): counts the message and, on the message that goes over, takes the offence path.
// True when the message was such an offence (no other rule then looks at it).
bool CheckFlood(const RuleEnv& env, const GroupMessage& message);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_RULES_MODERATION_H_
