/*
 * Runs routines on detached threads and counts those still running under one mutex, while the stop
 * flag is a separate atomic outside that lock. Each WorkerState is shared by its thread and its
 * handle, so it lives as long as either, and Finish takes a worker off the count and marks it
 * finished.
 */
#include "robot/worker.h"

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

namespace qunbot {

struct WorkerState {
  std::uint64_t id = 0;
  std::atomic<bool> finished{false};
};

namespace {

std::mutex registry_mutex;
int running = 0;  // guarded by registry_mutex
std::uint64_t next_id = 1;  // guarded by registry_mutex
std::atomic<bool> stop_flag{false};

void Finish(WorkerState& state) {
  std::lock_guard<std::mutex> lock(registry_mutex);
  --running;
  state.finished = true;
}

}  // namespace

std::uint64_t WorkerHandle::Id() const { return state_ ? state_->id : 0; }

bool WorkerHandle::Finished() const { return !state_ || state_->finished; }

WorkerHandle StartWorker(std::function<void()> routine) {
  auto state = std::make_shared<WorkerState>();
  {
    std::lock_guard<std::mutex> lock(registry_mutex);
    state->id = next_id++;
    // Counted before the thread exists, so RunningWorkers cannot read 0 while this worker is
    // starting.
    ++running;
  }
  try {
    std::thread([state, routine = std::move(routine)] {
      try {
        routine();
      } catch (...) {
        // A routine's failure ends its worker only.
      }
      Finish(*state);
    }).detach();
  } catch (const std::system_error&) {
    // No thread was made, so the count is undone and the handle reads finished at once.
    Finish(*state);
  }
  return WorkerHandle(state);
}

int RunningWorkers() {
  std::lock_guard<std::mutex> lock(registry_mutex);
  return running;
}

void RequestWorkersStop() { stop_flag = true; }

bool WorkersStopRequested() { return stop_flag; }

void ClearWorkersStop() { stop_flag = false; }

}  // namespace qunbot
