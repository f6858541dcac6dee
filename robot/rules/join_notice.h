// Join notices: turning the service's notice into the robot's normal form, and cutting it.
//
// The normal form is: the inviter's name, "邀请", the invitees' names separated by "、",
// "加入了群聊". Pure functions; any thread; local texts, searched as the text helpers search
// (net/text_helpers.h). Missing pieces read as "".
#ifndef QUNBOT_ROBOT_RULES_JOIN_NOTICE_H_
#define QUNBOT_ROBOT_RULES_JOIN_NOTICE_H_

#include <string>
#include <vector>

namespace qunbot {

// The text between the first double quote and the next "群聊", with the first "\"邀请\"" made
// "邀请" and the first "\"加入了" made "加入了", then "群聊" appended. A notice without a double
// quote becomes "群聊".
std::string NormalizeJoinNotice(const std::string& content);

// The text before the first "邀请".
std::string InviterOf(const std::string& notice);
// The text between the first "邀请" and the next "加入了" (the invitee as the removal cuts it).
std::string InviteeForRemoval(const std::string& notice);
// The text between the first "邀请" and the next "加入了群聊".
std::string InviteeForRecording(const std::string& notice);
// True when the notice names several invitees: it holds "、" anywhere.
bool NamesSeveralInvitees(const std::string& notice);
// InviteeForRecording split at every "、"; empty names stay in the list.
std::vector<std::string> InviteeList(const std::string& notice);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_RULES_JOIN_NOTICE_H_
