#include "robot/message_loop.h"

namespace qunbot {

// Placeholder until the loop lands: the robot logs in and lists groups but handles no message.
void StartMessageLoop(RobotContext&) {}
void StopMessageLoop(RobotContext&) {}

}  // namespace qunbot
