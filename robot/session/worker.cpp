/*
 * WorkerTracker counts running workers under its mutex. Once Close is called, Enter refuses, so
 * the count can only fall and WaitIdle can wait for zero. WorkerSlot owns one jthread. Launch
 * counts the new worker and gives it a fresh atomic flag that the thread clears when its routine
 * returns. Replace passes the old thread into the new one, which joins it first, so the caller
 * never waits.
 */
#include "robot/session/worker.h"

#include <system_error>

namespace qunbot {

bool WorkerTracker::Enter() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_) return false;
  ++running_;
  return true;
}

void WorkerTracker::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
}

void WorkerTracker::Leave() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The waiters are woken only when the count reaches zero. WaitIdle's predicate checks the count
  // again after each wake.
  if (--running_ == 0) idle_.notify_all();
}

int WorkerTracker::Running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

bool WorkerTracker::WaitIdle(int ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return idle_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return running_ == 0; });
}

WorkerSlot::~WorkerSlot() { Join(); }

std::jthread WorkerSlot::Launch(WorkerRoutine routine, std::jthread previous) {
  // Returning `previous` keeps the old worker, already asked to stop, in `thread_`, where Join or
  // the destructor joins it.
  if (!tracker_.Enter()) return previous;  // stopping: the old worker (asked to stop) stays to be joined
  // Each launch gets its own flag, so an older worker that ends later clears its own flag and not
  // the new worker's.
  auto running = std::make_shared<std::atomic<bool>>(true);
  running_ = running;
  try {
    return std::jthread([this, running, routine = std::move(routine), previous = std::move(previous)](
                            std::stop_token stop) mutable {
      // The old worker is joined here on the new thread, so that Replace returns at once.
      if (previous.joinable()) previous.join();
      try {
        routine(stop);
      } catch (...) {
        // A routine's failure ends its worker only.
      }
      *running = false;
      tracker_.Leave();
    });
  } catch (const std::system_error&) {
    *running = false;
    tracker_.Leave();
    return {};
  }
}

bool WorkerSlot::StartIfIdle(WorkerRoutine routine) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (*running_) return false;
  // A cleared flag means the routine has ended, so this join returns promptly.
  if (thread_.joinable()) thread_.join();  // ended already: returns at once
  thread_ = Launch(std::move(routine), {});
  return thread_.joinable();
}

void WorkerSlot::Replace(WorkerRoutine routine) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::jthread previous = std::move(thread_);
  previous.request_stop();
  thread_ = Launch(std::move(routine), std::move(previous));
}

void WorkerSlot::RequestStop() {
  std::lock_guard<std::mutex> lock(mutex_);
  thread_.request_stop();
}

bool WorkerSlot::Running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return *running_;
}

void WorkerSlot::Join() {
  std::jthread thread;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The thread is moved out under the lock and joined after it, so other calls on the slot do
    // not block for the length of the join.
    thread = std::move(thread_);
  }
  thread.request_stop();
  if (thread.joinable()) thread.join();
}

}  // namespace qunbot
