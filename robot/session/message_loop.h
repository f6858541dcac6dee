// MessageLoop: the worker that fetches new messages and hands each to the robot's rules.
//
// At most one loop runs at a time. Each round first fetches the members of the served groups that
// need a roster and have none (robot/moderation/member_roster.h), then calls Sync, handles the
// messages of the batch one by one with a uniform 100-500 ms wait after each (none after a message
// skipped as handled before), then waits 500-1000 ms and syncs again; every wait goes through the context's clock. A stop
// request is read before each Sync and before each message and cuts a wait short; it never
// interrupts a Sync or the handling of a message. Messages of a batch that a stop left unhandled are
// kept and handled first by the next loop, so a stop and a restart lose no message and handle none
// twice.
//
// A sync that fails is reported as the connection state 连接失败 with its reason, and the next one
// waits longer each time (robot/session/backoff.h) instead of every second. When the service refuses the
// session (Ret 1101 / 1102) the loop says "登录已失效" (log, warning balloon, alert sound, state
// 登录失效), ends, and calls `onSessionRefused` on its own thread (the robot starts a new login).
//
// Threads: Start and Stop may be called from any thread but the loop's own (Stop waits for the
// worker's end at a message boundary: call it from workers and at exit, never from a view's thread).
// The worker never waits for a view. One mutex guards the slot's fields; it is never held while
// the service, the store or the model is called.
#ifndef QUNBOT_ROBOT_SESSION_MESSAGE_LOOP_H_
#define QUNBOT_ROBOT_SESSION_MESSAGE_LOOP_H_

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "robot/session/chat_service.h"
#include "robot/session/worker.h"

namespace qunbot {

struct RobotContext;

class MessageLoop {
 public:
  MessageLoop(RobotContext& context, WorkerTracker& tracker, std::function<void()> onSessionRefused);
  ~MessageLoop();  // stops the worker and waits for it

  // Starts the loop over `service` (which must outlive it) unless one runs and was not asked to
  // stop; waits first for a worker that was asked to stop.
  void Start(ChatService& service);
  // Asks the running loop to stop at the next message boundary and waits until it has ended; true
  // when a worker was running and had not been asked to stop before.
  bool Stop();
  // Asks the running loop to stop at its next message boundary; returns at once.
  void RequestStop();
  // True while a loop worker runs and has not been asked to stop.
  bool Running() const;

 private:
  void Run(std::stop_token stop, ChatService& service);
  // Runs until stopped; false when it ended because the service refused the session.
  bool LoopUntilStopped(std::stop_token stop, ChatService& service);
  SyncBatch NextBatch(ChatService& service);

  RobotContext& context_;
  WorkerTracker& tracker_;
  const std::function<void()> onSessionRefused_;
  std::mutex control_;  // serialises Start and Stop
  mutable std::mutex mutex_;
  std::jthread thread_;                  // guarded by control_
  bool running_ = false;                 // guarded by mutex_: inside its loop, not asked to stop
  std::stop_source stopSource_;          // guarded by mutex_: the running worker's
  std::deque<IncomingMessage> pending_;  // guarded by mutex_: fetched but not yet handled
};

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_SESSION_MESSAGE_LOOP_H_
