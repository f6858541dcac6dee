// Pacing: the robot's random waits.
//
// UniformWaitMs draws a whole number of milliseconds uniformly from [low, high], both included,
// from a per-thread generator seeded once from the system's entropy and the clock. Any thread.
#ifndef QUNBOT_ROBOT_SESSION_PACING_H_
#define QUNBOT_ROBOT_SESSION_PACING_H_

namespace qunbot {

int UniformWaitMs(int low, int high);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_SESSION_PACING_H_
