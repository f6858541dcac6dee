// GroupMessage: one message in a served group, parsed once where it arrives, as the rules read it.
//
// The Content of a group message is the sender's user name, ":<br/>" and the text; a mention
// reads "<br/>@", the name and "?" (the service's U+2005 once converted to local text). A notice
// of the group (MsgType "10000") has no sender. The record keeps the Content as it came for the
// rules that still read it (the join notice, the smart reply's question).
//
// FetchMembers and FetchMemberData ask the service for the group's members (or member data) on a
// rule's behalf and ask once more when the answer is empty (a request that failed: a group always
// holds the robot); after two failures they log "【G】获取群成员失败，" + what the rule does not
// do, and the rule sends nothing and removes nobody.
//
// Pure parsing; the fetches run on the message-loop worker with the rule (no lock held).
#ifndef QUNBOT_ROBOT_RULES_GROUP_MESSAGE_H_
#define QUNBOT_ROBOT_RULES_GROUP_MESSAGE_H_

#include <optional>
#include <string>
#include <vector>

#include "robot/rules/rule_env.h"

namespace qunbot {

struct GroupMessage {
  std::string group;      // the group's user name (U)
  std::string groupName;  // the group's name (G, 群名称)
  std::string msgType;
  std::string content;  // as received
  std::string sender;   // the text before the first ":<br/>"
  std::string body;     // the text after the last ":<br/>"
  std::string mention;  // the text between the first "<br/>@" and the next "?"
};

GroupMessage ParseGroupMessage(const GroupRow& row, const IncomingMessage& message);

// The group's members in the order received; nullopt after two failed requests (logged).
std::optional<std::vector<MemberInfo>> FetchMembers(const RuleEnv& env, const GroupMessage& message,
                                                    const std::string& leftUndone);
// The group's member data with every "\" removed (robot/rules/invite_stats.h); nullopt likewise.
std::optional<std::string> FetchMemberData(const RuleEnv& env, const GroupMessage& message,
                                           const std::string& leftUndone);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_RULES_GROUP_MESSAGE_H_
