/*
 * Drives the robot's timers from one thread. The constructor reads each interval and subscribes to
 * changes before starting the thread. Run advances a counted clock in 100 ms steps and collects
 * due timers. The destructor unsubscribes before stopping and joining the thread.
 */
#include "schedule/timer_driver.h"

#include <vector>

namespace qunbot {

TimerDriver::TimerDriver(RobotModel& model, Clock& clock, std::function<void(RobotTimer)> tick)
    : model_(model), clock_(clock), tick_(std::move(tick)) {
  for (int i = 0; i < kTimerCount; ++i) timers_[i].interval = model_.TimerInterval(static_cast<RobotTimer>(i));
  listener_ = model_.Subscribe([this](const Change& change) {
    if (change.kind != ChangeKind::kTimer) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // A new interval restarts the timer from the current driver time; an interval of 0 stops it.
    timers_[static_cast<int>(change.timer)] = {change.number, now_};
  });
  thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

TimerDriver::~TimerDriver() {
  model_.Unsubscribe(listener_);
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

void TimerDriver::Run(std::stop_token stop) {
  while (clock_.WaitFor(stop, kStepMs)) {
    std::vector<RobotTimer> due;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // now_ counts steps, not wall time. Example: an interval of 1000 fires on every tenth step.
      now_ += kStepMs;
      for (int i = 0; i < kTimerCount; ++i) {
        Timer& timer = timers_[i];
        if (timer.interval <= 0 || now_ - timer.since < timer.interval) continue;
        timer.since = now_;
        due.push_back(static_cast<RobotTimer>(i));
      }
    }
    // Ticks are called after the lock is released, because a tick that changes an interval
    // notifies the listener, which takes mutex_ again.
    for (RobotTimer timer : due) tick_(timer);
  }
}

}  // namespace qunbot
