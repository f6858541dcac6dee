// Moderation: the rules that remove a group member for a message, and their two helpers.
//
// Each rule acts at once on the message that triggers it: the removal request, an optional notice
// to the group (`编辑框_违规`), a log line and a balloon, both naming the group and the member
// ("【G】删除群成员X成功"); a removed member's rows leave the member list. The settings and the
// admin list are read from the snapshot the message's handling started with. A length limit that is
// empty, no number or not above 0 switches both length checks off (one log line says so) rather
// than removing every speaker. U is the group's user name, G its name, C the message Content
// (sender's user name, ":<br/>", text).
//
// Threads: run on the message-loop worker. No lock is held while the model or the service is
// called. Failures of the service are reported by the rules' failure texts and not retried.
#ifndef QUNBOT_ROBOT_RULES_MODERATION_H_
#define QUNBOT_ROBOT_RULES_MODERATION_H_

#include <string>
#include <vector>

#include "robot/rules/rule_env.h"

namespace qunbot {

// False for a user name listed in any row's `id` of the admin list, or equal to the robot's own
// user name; true otherwise.
bool IsRemovableMember(const RuleEnv& env, const std::string& userName);
// After a removal: sends `prefix` + the notice text of `编辑框_违规` to the group and reports the
// outcome ("违规提示成功" / "违规提示失败"); sends nothing while the notice text is empty.
void SendViolationNotice(const RuleEnv& env, const std::string& group, const std::string& prefix);
// The sender's name (DisplayName) in the group, "" when the member list does not hold the sender.
std::string LookupSenderName(const RuleEnv& env, const std::string& group,
                             const std::string& content);

// An admin of this group mentions a member followed by "踢": removes the first removable member
// of that name (never the robot itself). Only while `选择框_口令踢人` is ticked.
void KickByCommand(const RuleEnv& env, const std::string& group, const std::string& content,
                   const std::string& groupName);
// The body equals one of the keyword lines (an empty line is no keyword); with `选择框_踢人` also
// a body longer than the limit itself.
void CheckKeywords(const RuleEnv& env, const std::string& content, const std::string& group,
                   const std::string& groupName);
// A body longer than twice the limit. Lengths are bytes of code page 936: two for a GBK character,
// one for an ASCII character, the euro sign and a character the code page lacks.
void CheckMessageLength(const RuleEnv& env, const std::string& content, const std::string& group,
                        const std::string& groupName);
void KickLinkSender(const RuleEnv& env, const std::string& group, const std::string& content,
                    const std::string& groupName);
void KickPictureSender(const RuleEnv& env, const std::string& group, const std::string& content,
                       const std::string& groupName);
void KickQrCodeSender(const RuleEnv& env, const std::string& group, const std::string& content,
                      const std::string& groupName);

// Pure pieces, for the rules above and their tests.
std::vector<std::string> SplitKeywords(const std::string& keywordText);
bool IsKeyword(const std::string& body, const std::string& keywordText);
// The body: the text after the last ":<br/>".
std::string MessageBody(const std::string& content);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_RULES_MODERATION_H_
