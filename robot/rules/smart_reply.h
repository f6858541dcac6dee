// Smart reply: answers a question addressed to the robot from the table `智能回复`.
//
// The question is the text after the last "@" + own nickname + "?" of the Content, untrimmed;
// the first row (in table order) whose `问题` matches it gives the answer. A `问题` matches as a
// keyword line does (robot/moderation/keyword_patterns.h): "re:" + a regular expression, a
// wildcard with "*" ("*价格*"), else byte for byte, as every earlier version matched. A `问题`
// that is no valid pattern matches nothing. No match or an empty answer sends, logs and shows
// nothing; the question is then kept among the unanswered ones for the operator.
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

// The stored answer for the question in `content`; "" when none matches. `patterns` keeps the
// questions written as patterns ready for matching.
std::string FindStoredAnswer(InvitationStore& store, const std::string& content,
                             const std::string& ownNickName, QuestionPatterns& patterns);
// True when a stored question is written as a pattern ("re:…" or holding "*").
bool IsPatternQuestion(const std::string& question);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_RULES_SMART_REPLY_H_
