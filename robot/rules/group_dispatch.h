// Handling one received message: the friend request first, then every ticked row of the group
// list whose `username` equals the sender gets the message through the dispatch table. A message
// handled before in this run (the same service id, delivered again) is skipped whole.
//
// The rules read one snapshot of the model, taken when the message's handling starts (a setting
// edited meanwhile counts from the next message), each with its group's settings (a group's own
// values where it has them). Each row parses the message afresh (group_message.h); a message that
// is no notice of the group is first counted by the flood rule (a flood takes the message), and a
// join notice's counters are written back into the row.
//
// Threads: run on the message-loop worker (and by tests). Handlers report their own failures.
#ifndef QUNBOT_ROBOT_RULES_GROUP_DISPATCH_H_
#define QUNBOT_ROBOT_RULES_GROUP_DISPATCH_H_

#include "robot/rules/rule_env.h"

namespace qunbot {

// False when the message was skipped as handled before.
bool HandleMessage(RobotContext& context, ChatService& service, const IncomingMessage& message);
void DispatchToGroups(const RuleEnv& env, const IncomingMessage& message);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_RULES_GROUP_DISPATCH_H_
