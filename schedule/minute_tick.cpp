/*
 * Counts the minute timer's ticks and decides the timed broadcast. Tick advances both counters and
 * reads the settings under one lock, then sets the caption after releasing it.
 */
#include "schedule/minute_tick.h"

#include "robot/state/robot_model.h"

namespace qunbot {

std::string RunningCaption(int minutes) {
  return "云雀微信群机器人……版本号1.1……软件已运行" + std::to_string(minutes) + "分钟";
}

bool BroadcastDue(const Settings& settings, int minutesSinceBroadcast) {
  const std::string& minutes = settings.Text(Setting::kBroadcastMinutes);
  // Example: with 编辑框_定时 set to "30", the thirtieth tick since the last broadcast is due and the
  // count restarts.
  return minutesSinceBroadcast >= LeadingNumber(minutes) && !minutes.empty() &&
         settings.On(Setting::kBroadcastOn);
}

bool MinuteTicker::Tick(RobotModel& model) {
  int minutes;
  bool due;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    minutes = ++runMinutes_;
    ++minutesSinceBroadcast_;
    due = BroadcastDue(model.CurrentSettings(), minutesSinceBroadcast_);
    if (due) minutesSinceBroadcast_ = 0;
  }
  // The caption is set outside mutex_, so the model's own work never runs under this lock.
  model.SetCaption(RunningCaption(minutes));
  return due;
}

int MinuteTicker::RunMinutes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return runMinutes_;
}

int MinuteTicker::MinutesSinceBroadcast() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return minutesSinceBroadcast_;
}

}  // namespace qunbot
