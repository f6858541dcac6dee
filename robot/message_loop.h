// The message-loop worker: fetches new messages and hands each to the robot's rules.
//
// At most one loop runs at a time. Start and Stop may be called from any thread, the window
// thread included; neither waits for a running handler on the window thread's behalf in a way that
// could deadlock (Stop sets the stop flag and returns once the worker has left, the worker's window
// calls being served meanwhile).
#ifndef QUNBOT_ROBOT_MESSAGE_LOOP_H_
#define QUNBOT_ROBOT_MESSAGE_LOOP_H_

namespace qunbot {

struct RobotContext;

// Starts the loop's worker unless one is running; returns at once.
void StartMessageLoop(RobotContext& context);
// Asks the running loop to stop at the next message boundary and waits until it has ended.
void StopMessageLoop(RobotContext& context);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_MESSAGE_LOOP_H_
