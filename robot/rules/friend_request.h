// Friend requests: accepted while `选择框_好友` is ticked, then greeted with a picture and a text.
// While it is not ticked, each request is logged and kept (RobotContext::friendRequests) for the
// operator, who accepts it by hand (AcceptAndGreet: the same acceptance and greeting) or ignores
// it. The request's name is logged as a view shows it (DisplayLine), so markup or control
// characters in a name cannot forge a line.
//
// Threads: run on the message-loop worker (AcceptAndGreet also on the operator's worker). Waits
// 500 to 1000 ms (uniform) before an automatic acceptance; that wait belongs to the handling and
// is not cut short by a stop. A refused acceptance is reported and not retried; with an empty
// picture name nothing is sent after the acceptance. `{新人}` in the greeting is the new friend's
// name (robot/rules/name_placeholders.h).
#ifndef QUNBOT_ROBOT_RULES_FRIEND_REQUEST_H_
#define QUNBOT_ROBOT_RULES_FRIEND_REQUEST_H_

#include "robot/rules/rule_env.h"

namespace qunbot {

void HandleFriendRequest(const RuleEnv& env, const IncomingMessage& message);

// Accepts the request of `user` and sends the greeting; true when the service accepted it.
bool AcceptAndGreet(const RuleEnv& env, const std::string& user, const std::string& ticket,
                    const std::string& nick);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_RULES_FRIEND_REQUEST_H_
