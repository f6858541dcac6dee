// Worker threads of the robot and the registry that lets the program end them in order.
//
// StartWorker runs a routine on a new thread and returns at once; the thread is never joined by
// the caller. Every running worker is counted, so that at exit the program can ask them to stop
// (RequestWorkersStop: a flag that long-running workers poll between steps) and keep serving the
// window's events until RunningWorkers() is 0. A worker must never be waited for on the window
// thread without serving events meanwhile.
//
// Threads: every function may be called from any thread; one mutex guards the registry.
// No failure modes (a thread that cannot be created runs nothing and the handle reads finished).
#ifndef QUNBOT_ROBOT_WORKER_H_
#define QUNBOT_ROBOT_WORKER_H_

#include <cstdint>
#include <functional>
#include <memory>

namespace qunbot {

struct WorkerState;

class WorkerHandle {
 public:
  WorkerHandle() = default;
  explicit WorkerHandle(std::shared_ptr<WorkerState> state) : state_(std::move(state)) {}
  // 0 for no worker.
  std::uint64_t Id() const;
  bool Finished() const;

 private:
  std::shared_ptr<WorkerState> state_;
};

WorkerHandle StartWorker(std::function<void()> routine);

// Workers still running.
int RunningWorkers();
// Sets the process-wide stop flag; polled by workers through WorkersStopRequested.
void RequestWorkersStop();
bool WorkersStopRequested();
// Lowers the flag again (a new robot in the same process, as in tests).
void ClearWorkersStop();

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_WORKER_H_
