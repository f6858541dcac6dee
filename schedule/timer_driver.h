// TimerDriver: the robot's three timers without a window (headless), on the same policy as the
// window's timers: each fires when its interval, as the model holds it, has passed since it was
// last set or fired; setting an interval restarts that timer, 0 stops it.
//
// Threads: a worker of its own (a std::jthread, stopped and joined by the destructor) waits on
// the clock in steps of 100 ms and calls `tick` there; interval changes arrive from any thread
// through the model's notifications. One mutex guards the timers.
#ifndef QUNBOT_SCHEDULE_TIMER_DRIVER_H_
#define QUNBOT_SCHEDULE_TIMER_DRIVER_H_

#include <array>
#include <functional>
#include <mutex>
#include <thread>

#include "robot/clock.h"
#include "robot/state/robot_model.h"

namespace qunbot {

class TimerDriver {
 public:
  static constexpr int kStepMs = 100;

  TimerDriver(RobotModel& model, Clock& clock, std::function<void(RobotTimer)> tick);
  ~TimerDriver();

 private:
  struct Timer {
    int interval = 0;       // ms; 0 stopped
    long long since = 0;    // the driver's time when it was set or last fired
  };
  void Run(std::stop_token stop);

  RobotModel& model_;
  Clock& clock_;
  const std::function<void(RobotTimer)> tick_;
  int listener_ = 0;
  std::mutex mutex_;
  std::array<Timer, kTimerCount> timers_;  // guarded by mutex_
  long long now_ = 0;                      // guarded by mutex_: ms since the driver started
  std::jthread thread_;
};

}  // namespace qunbot

#endif  // QUNBOT_SCHEDULE_TIMER_DRIVER_H_
