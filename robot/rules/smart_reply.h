// Smart reply: answers a question addressed to the robot from the table `智能回复`.
//
// The question is the text after the last "@" + own nickname + "?" of the Content, untrimmed;
// the first row whose `问题` equals it byte for byte gives the answer. No match or an empty answer
// sends, logs and shows nothing.
//
// Threads: run on the message-loop worker; the walk runs under the store's lock and the answer is
// sent after it. A failed send is logged and shown, not retried.
#ifndef QUNBOT_ROBOT_RULES_SMART_REPLY_H_
#define QUNBOT_ROBOT_RULES_SMART_REPLY_H_

#include <string>

#include "robot/rules/group_message.h"
#include "robot/rules/rule_env.h"

namespace qunbot {

void SmartReply(const RuleEnv& env, const GroupMessage& message);

// The stored answer for the question in `content`; "" when none matches.
std::string FindStoredAnswer(InvitationStore& store, const std::string& content,
                             const std::string& ownNickName);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_RULES_SMART_REPLY_H_
