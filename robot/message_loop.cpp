#include "robot/message_loop.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "robot/backoff.h"
#include "robot/connection_report.h"
#include "robot/group_dispatch.h"
#include "robot/login_worker.h"
#include "robot/pacing.h"
#include "robot/robot_context.h"
#include "robot/rule_env.h"
#include "robot/webwx_chat_service.h"
#include "robot/window_port.h"
#include "robot/worker.h"

namespace qunbot {
namespace {

// The process-wide thread slot. Every field is guarded by `mutex`.
struct LoopSlot {
  std::mutex mutex;
  std::condition_variable changed;  // stop requested, worker ended
  bool running = false;        // a worker is inside its loop
  bool stopRequested = false;
  unsigned generation = 0;     // counts started workers
  std::unique_ptr<ChatService> ownedService;  // the service made by StartMessageLoop(context)
  std::deque<IncomingMessage> pending;         // fetched but not yet handled
};

LoopSlot& Slot() {
  static LoopSlot slot;
  return slot;
}

// Waits `ms` milliseconds unless a stop is requested first. False when stopped.
bool PauseUnlessStopped(int ms) {
  LoopSlot& slot = Slot();
  std::unique_lock<std::mutex> lock(slot.mutex);
  slot.changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return slot.stopRequested; });
  return !slot.stopRequested;
}

// True once this loop or every worker of the program was asked to stop.
bool StopRequested() {
  LoopSlot& slot = Slot();
  std::lock_guard<std::mutex> lock(slot.mutex);
  if (WorkersStopRequested()) slot.stopRequested = true;
  return slot.stopRequested;
}

// The batch to handle next: messages left by a stopped loop, else a fresh Sync.
SyncBatch NextBatch(ChatService& service) {
  LoopSlot& slot = Slot();
  {
    std::lock_guard<std::mutex> lock(slot.mutex);
    if (!slot.pending.empty()) {
      std::deque<IncomingMessage> kept = std::exchange(slot.pending, {});
      return {{std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end())}, {}};
    }
  }
  return service.Sync();
}

// The service no longer accepts the session: say so loudly; the caller ends the loop.
void ReportSessionRefused(const RuleEnv& env, const ServiceProblem& problem) {
  ReportConnection(env.context, ConnectionState::kExpired, DescribeProblem("同步消息", problem));
  env.Log("登录已失效，请重新扫码登录\r\n");
  env.Balloon("登录已失效", "请重新扫码登录", 2);
  env.AlertSound();
}

// A failed sync: the state says why, and the next try waits longer each time.
void ReportSyncFailure(const RuleEnv& env, const ServiceProblem& problem, Backoff& backoff) {
  ReportConnection(env.context, ConnectionState::kFailed, DescribeProblem("同步消息", problem));
  PauseUnlessStopped(backoff.NextMs());
}

// Runs until stopped; false when it ended because the service refused the session.
bool LoopUntilStopped(RobotContext& context, ChatService& service) {
  RuleEnv env{context, service};
  LoopSlot& slot = Slot();
  Backoff backoff;
  while (!StopRequested()) {
    SyncBatch fetched = NextBatch(service);
    if (fetched.problem.kind == ServiceProblem::Kind::kSessionRefused) {
      ReportSessionRefused(env, fetched.problem);
      return false;
    }
    if (!fetched.problem.ok()) {
      ReportSyncFailure(env, fetched.problem, backoff);
      continue;
    }
    backoff.Reset();
    if (context.connection.State() == ConnectionState::kFailed) {
      ReportConnection(context, ConnectionState::kLoggedIn, "连接已恢复");
    }
    std::deque<IncomingMessage> batch(std::make_move_iterator(fetched.messages.begin()),
                                      std::make_move_iterator(fetched.messages.end()));
    bool stopped = false;
    while (!batch.empty()) {
      if (StopRequested()) {  // keep the rest of the batch for the next loop
        std::lock_guard<std::mutex> lock(slot.mutex);
        slot.pending.insert(slot.pending.begin(), std::make_move_iterator(batch.begin()),
                            std::make_move_iterator(batch.end()));
        stopped = true;
        break;
      }
      const IncomingMessage message = std::move(batch.front());
      batch.pop_front();
      if (HandleMessage(env, message)) PauseUnlessStopped(UniformWaitMs(100, 500));
    }
    if (stopped) break;
    PauseUnlessStopped(UniformWaitMs(500, 1000));
  }
  return true;
}

void RunMessageLoop(RobotContext& context, ChatService& service) {
  const bool sessionAccepted = LoopUntilStopped(context, service);
  {
    LoopSlot& slot = Slot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.running = false;
    slot.changed.notify_all();
  }
  // A refused session needs a new login: a fresh code is shown without the operator's click.
  if (!sessionAccepted && context.client != nullptr && !WorkersStopRequested()) RestartLogin(context);
}

void Start(RobotContext& context, ChatService* service) {
  if (WorkersStopRequested()) return;  // the program is ending
  LoopSlot& slot = Slot();
  std::unique_lock<std::mutex> lock(slot.mutex);
  for (;;) {
    if (slot.running && !slot.stopRequested) return;
    if (!slot.running) break;
    slot.changed.wait(lock);  // the old worker ends at its next message boundary
  }
  if (service == nullptr) {
    slot.ownedService = std::make_unique<WebWxChatService>(*context.client);
    service = slot.ownedService.get();
  } else {
    slot.ownedService.reset();
  }
  slot.stopRequested = false;
  slot.running = true;
  ++slot.generation;
  StartWorker([&context, service] { RunMessageLoop(context, *service); });
}

}  // namespace

void StartMessageLoop(RobotContext& context) { Start(context, nullptr); }

void StartMessageLoop(RobotContext& context, ChatService& service) { Start(context, &service); }

bool StopMessageLoopReporting(RobotContext& context) {
  LoopSlot& slot = Slot();
  std::unique_lock<std::mutex> lock(slot.mutex);
  if (!slot.running) return false;
  const bool wasRunning = slot.running && !slot.stopRequested;
  const unsigned generation = slot.generation;
  slot.stopRequested = true;
  slot.changed.notify_all();
  while (slot.running && slot.generation == generation) {
    slot.changed.wait_for(lock, std::chrono::milliseconds(20));
    if (!slot.running || slot.generation != generation) break;
    // On the window thread this serves the worker's window calls; elsewhere it is a short sleep.
    lock.unlock();
    if (context.window != nullptr) context.window->PumpingWait(0.01);
    lock.lock();
  }
  return wasRunning;
}

void StopMessageLoop(RobotContext& context) { StopMessageLoopReporting(context); }

bool IsMessageLoopRunning() {
  LoopSlot& slot = Slot();
  std::lock_guard<std::mutex> lock(slot.mutex);
  return slot.running && !slot.stopRequested;
}

}  // namespace qunbot
