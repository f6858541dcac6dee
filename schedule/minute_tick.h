// The minute timer's work (`时钟2`, every 60 s, on the window thread): the running-time caption
// and the timed broadcast when it falls due.
//
// A MinuteTicker belongs to the window and holds its two counters (RunMinutes and
// MinutesSinceBroadcast, both 0 at start). Tick never waits: a due broadcast is started on a
// worker of its own (timed_broadcast.h). Threads: one thread (the window's) calls Tick; the
// counters are read by the same thread. No failure modes.
#ifndef QUNBOT_SCHEDULE_MINUTE_TICK_H_
#define QUNBOT_SCHEDULE_MINUTE_TICK_H_

#include <functional>
#include <string>

namespace qunbot {

struct RobotContext;
class WindowPort;

// "云雀微信群机器人……版本号1.1……软件已运行" + minutes + "分钟".
std::string RunningCaption(int minutes);

// Reads `编辑框_定时` (N), then `选择框_定时`: due when minutesSinceBroadcast >= N, the text is not
// empty and the box is ticked, checked in this order (the box is read only when the first two
// hold).
bool BroadcastDue(WindowPort& window, int minutesSinceBroadcast);

class MinuteTicker {
 public:
  // `startBroadcast` starts RunTimedBroadcast on a worker and returns at once.
  MinuteTicker(WindowPort& window, std::function<void()> startBroadcast)
      : window_(window), startBroadcast_(std::move(startBroadcast)) {}
  // The application's form: broadcasts through StartTimedBroadcast(context).
  explicit MinuteTicker(RobotContext& context);

  // Adds a minute to both counters, sets the caption, and starts the broadcast when it is due
  // (resetting MinutesSinceBroadcast to 0). True when a broadcast was started.
  bool Tick();

  int RunMinutes() const { return runMinutes_; }
  int MinutesSinceBroadcast() const { return minutesSinceBroadcast_; }

 private:
  WindowPort& window_;
  std::function<void()> startBroadcast_;
  int runMinutes_ = 0;
  int minutesSinceBroadcast_ = 0;
};

}  // namespace qunbot

#endif  // QUNBOT_SCHEDULE_MINUTE_TICK_H_
