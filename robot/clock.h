// Clock: every wait of the robot, and the time its schedule reads, behind one seam.
//
// The workers wait through a Clock so that a stop request cuts a wait short and tests run the
// loop, the login and the timers without sleeping (they inject a clock that does not wait).
// SystemClock waits on the steady clock and reads the local time.
//
// Threads: any; an implementation keeps its own state safe. No failure modes.
#ifndef QUNBOT_ROBOT_CLOCK_H_
#define QUNBOT_ROBOT_CLOCK_H_

#include <ctime>
#include <stop_token>

namespace qunbot {

class Clock {
 public:
  virtual ~Clock() = default;
  // Waits `ms` milliseconds; false as soon as `stop` is requested (at once when it already is).
  // An empty stop token waits the whole time.
  virtual bool WaitFor(std::stop_token stop, int ms) = 0;
  // The current moment (seconds since the epoch), for the schedule's minute readings.
  virtual std::time_t Now() = 0;
};

class SystemClock : public Clock {
 public:
  bool WaitFor(std::stop_token stop, int ms) override;
  std::time_t Now() override;
};

// The program's clock (a SystemClock that lives as long as the process).
Clock& DefaultClock();

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_CLOCK_H_
