// The minute timer's work (`时钟2`, every 60 s): the running-time caption and the timed broadcast
// when it falls due.
//
// A MinuteTicker holds its two counters (RunMinutes and MinutesSinceBroadcast, both 0 at start).
// Tick never waits: the caller starts a due broadcast on a worker of its own (the Robot does).
// Threads: any; one mutex guards the counters. No failure modes.
#ifndef QUNBOT_SCHEDULE_MINUTE_TICK_H_
#define QUNBOT_SCHEDULE_MINUTE_TICK_H_

#include <mutex>
#include <string>

#include "robot/state/setting.h"

namespace qunbot {

class RobotModel;

// "云雀微信群机器人……版本号1.1……软件已运行" + minutes + "分钟".
std::string RunningCaption(int minutes);

// Due when minutesSinceBroadcast >= N (the leading number of `编辑框_定时`), that text is not
// empty and `选择框_定时` is ticked.
bool BroadcastDue(const Settings& settings, int minutesSinceBroadcast);

class MinuteTicker {
 public:
  // Adds a minute to both counters and sets the model's caption; true when the broadcast is due
  // (MinutesSinceBroadcast is then 0 again).
  bool Tick(RobotModel& model);

  int RunMinutes() const;
  int MinutesSinceBroadcast() const;

 private:
  mutable std::mutex mutex_;
  int runMinutes_ = 0;             // guarded by mutex_
  int minutesSinceBroadcast_ = 0;  // guarded by mutex_
};

}  // namespace qunbot

#endif  // QUNBOT_SCHEDULE_MINUTE_TICK_H_
