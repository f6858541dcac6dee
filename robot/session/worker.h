// The robot's worker threads: each runs in a WorkerSlot, a std::jthread owned by the Robot (never
// detached), and every running worker is counted by the robot's WorkerTracker, so that at exit the
// robot asks them all to stop (their stop tokens) and waits, for a bounded time, until none runs.
//
// A slot holds one kind of worker (the login, the timed broadcast, …). StartIfIdle skips a start
// while the slot's worker still runs; Replace asks the running worker to stop and starts the new
// one at once, which first waits for the old one's end: the caller never waits (a view may call
// it on its own thread).
//
// Threads: every method may be called from any thread except the slot's own worker (which must not
// Join or Replace itself). One mutex per slot guards its thread; the tracker has its own. A thread
// that cannot be created runs nothing.
#ifndef QUNBOT_ROBOT_SESSION_WORKER_H_
#define QUNBOT_ROBOT_SESSION_WORKER_H_

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace qunbot {

class WorkerTracker {
 public:
  // Counts a worker that starts; false (nothing counted) once Close was called: no worker starts
  // after the robot was asked to stop, so an idle tracker stays idle.
  bool Enter();
  void Leave();
  void Close();
  int Running() const;
  // Waits until no worker runs or `ms` have passed; true when none runs.
  bool WaitIdle(int ms) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable idle_;
  int running_ = 0;     // guarded by mutex_
  bool closed_ = false;  // guarded by mutex_
};

using WorkerRoutine = std::function<void(std::stop_token)>;

class WorkerSlot {
 public:
  explicit WorkerSlot(WorkerTracker& tracker) : tracker_(tracker) {}
  ~WorkerSlot();  // asks the worker to stop and joins it
  WorkerSlot(const WorkerSlot&) = delete;
  WorkerSlot& operator=(const WorkerSlot&) = delete;

  // Runs `routine` on a new thread unless the slot's worker still runs or the tracker is closed;
  // true when started.
  bool StartIfIdle(WorkerRoutine routine);
  // Asks the running worker to stop and starts `routine` on a new thread that first waits for the
  // old worker to end. Returns at once.
  void Replace(WorkerRoutine routine);
  void RequestStop();
  bool Running() const;
  // Waits for the worker's end (not from the worker itself).
  void Join();

 private:
  std::jthread Launch(WorkerRoutine routine, std::jthread previous);

  WorkerTracker& tracker_;
  mutable std::mutex mutex_;
  std::jthread thread_;                    // guarded by mutex_
  std::shared_ptr<std::atomic<bool>> running_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_SESSION_WORKER_H_
