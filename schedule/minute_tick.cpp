#include "schedule/minute_tick.h"

#include "robot/controls.h"
#include "robot/robot_context.h"
#include "robot/rule_env.h"
#include "robot/window_port.h"
#include "schedule/timed_broadcast.h"

namespace qunbot {

std::string RunningCaption(int minutes) {
  return "云雀微信群机器人……版本号1.1……软件已运行" + std::to_string(minutes) + "分钟";
}

bool BroadcastDue(WindowPort& window, int minutesSinceBroadcast) {
  const std::string minutes = window.ControlText(controls::kBroadcastMinutes);
  return minutesSinceBroadcast >= LeadingNumber(minutes) && !minutes.empty() &&
         window.IsChecked(controls::kBroadcastOn);
}

MinuteTicker::MinuteTicker(RobotContext& context)
    : MinuteTicker(*context.window, [&context] { StartTimedBroadcast(context); }) {}

bool MinuteTicker::Tick() {
  ++runMinutes_;
  ++minutesSinceBroadcast_;
  window_.SetTitle(RunningCaption(runMinutes_));
  if (!BroadcastDue(window_, minutesSinceBroadcast_)) return false;
  minutesSinceBroadcast_ = 0;
  startBroadcast_();
  return true;
}

}  // namespace qunbot
