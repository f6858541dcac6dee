// A clock for tests that never sleeps: each wait returns at once (false when stopped) and moves
// the clock's own time on by the time asked for, so a test can see how long the robot would wait.
// Held (Hold(true)), every wait blocks until the clock is released or the wait's stop is requested:
// a test can keep a worker inside a wait at a point it chooses.
#ifndef QUNBOT_TESTS_ROBOT_MANUAL_CLOCK_H_
#define QUNBOT_TESTS_ROBOT_MANUAL_CLOCK_H_

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "robot/clock.h"

namespace qunbot::testing {

class ManualClock : public Clock {
 public:
  bool WaitFor(std::stop_token stop, int ms) override {
    waited_ += ms;
    std::unique_lock<std::mutex> lock(mutex_);
    released_.wait(lock, stop, [&] { return !held_; });
    lock.unlock();
    std::this_thread::yield();
    return !stop.stop_requested();
  }
  std::time_t Now() override { return start_ + waited_ / 1000; }
  long long WaitedMs() const { return waited_; }
  void Hold(bool held) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      held_ = held;
    }
    released_.notify_all();
  }

 private:
  const std::time_t start_ = 1462258800;  // 2016-05-03, a fixed day
  std::atomic<long long> waited_{0};
  std::mutex mutex_;
  std::condition_variable_any released_;
  bool held_ = false;  // guarded by mutex_
};

}  // namespace qunbot::testing

#endif  // QUNBOT_TESTS_ROBOT_MANUAL_CLOCK_H_
