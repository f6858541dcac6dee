#include "robot/clock.h"

#include <condition_variable>
#include <mutex>
#include <thread>  // brings the clocks; <chrono> itself does not build with GBK literals

namespace qunbot {

bool SystemClock::WaitFor(std::stop_token stop, int ms) {
  if (ms <= 0) return !stop.stop_requested();
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock<std::mutex> lock(mutex);
  wake.wait_for(lock, stop, std::chrono::milliseconds(ms), [] { return false; });
  return !stop.stop_requested();
}

std::time_t SystemClock::Now() { return std::time(nullptr); }

Clock& DefaultClock() {
  static SystemClock clock;
  return clock;
}

}  // namespace qunbot
