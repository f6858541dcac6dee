// Friend requests: accepted while `选择框_好友` is ticked, then greeted with a picture and a text.
//
// Threads: run on the message-loop worker. Waits 500 to 1000 ms (uniform) before accepting; that
// wait belongs to the handling and is not cut short by a stop. A refused acceptance is reported
// and not retried; with an empty picture name nothing is sent after the acceptance.
#ifndef QUNBOT_ROBOT_RULES_FRIEND_REQUEST_H_
#define QUNBOT_ROBOT_RULES_FRIEND_REQUEST_H_

#include "robot/rules/rule_env.h"

namespace qunbot {

void HandleFriendRequest(const RuleEnv& env, const IncomingMessage& message);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_RULES_FRIEND_REQUEST_H_
