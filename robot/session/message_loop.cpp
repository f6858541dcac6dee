#include "robot/session/message_loop.h"

#include <utility>

#include "robot/moderation/member_roster.h"
#include "robot/session/backoff.h"
#include "robot/session/connection_report.h"
#include "robot/rules/group_dispatch.h"
#include "robot/session/pacing.h"
#include "robot/robot_context.h"

namespace qunbot {
namespace {

// The service no longer accepts the session: say so loudly; the caller ends the loop.
void ReportSessionRefused(RobotContext& context, const ServiceProblem& problem) {
  ReportConnection(context, ConnectionState::kExpired, DescribeProblem("同步消息", problem));
  context.model.Log("登录已失效，请重新扫码登录\r\n");
  context.model.Balloon("登录已失效", "请重新扫码登录", 2);
  context.model.Sound();
}

}  // namespace

MessageLoop::MessageLoop(RobotContext& context, WorkerTracker& tracker, std::function<void()> onSessionRefused)
    : context_(context), tracker_(tracker), onSessionRefused_(std::move(onSessionRefused)) {}

MessageLoop::~MessageLoop() { Stop(); }

void MessageLoop::Start(ChatService& service) {
  std::lock_guard<std::mutex> control(control_);
  if (Running()) return;
  if (thread_.joinable()) {  // asked to stop, or ended: wait for its end at a message boundary
    thread_.request_stop();
    thread_.join();
  }
  if (!tracker_.Enter()) return;  // the robot is stopping
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = true;
  }
  thread_ = std::jthread([this, &service](std::stop_token stop) {
    Run(stop, service);
    tracker_.Leave();
  });
  std::lock_guard<std::mutex> lock(mutex_);
  stopSource_ = thread_.get_stop_source();
}

void MessageLoop::RequestStop() {
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = false;
  stopSource_.request_stop();
}

bool MessageLoop::Stop() {
  std::lock_guard<std::mutex> control(control_);
  bool wasRunning;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    wasRunning = running_;
    running_ = false;
  }
  if (thread_.joinable()) {
    wasRunning = thread_.request_stop() && wasRunning;
    thread_.join();
  }
  return wasRunning;
}

bool MessageLoop::Running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

SyncBatch MessageLoop::NextBatch(ChatService& service) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!pending_.empty()) {
      std::deque<IncomingMessage> kept = std::exchange(pending_, {});
      return {{std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end())}, {}};
    }
  }
  return service.Sync();
}

bool MessageLoop::LoopUntilStopped(std::stop_token stop, ChatService& service) {
  Clock& clock = *context_.clock;
  Backoff backoff;
  while (!stop.stop_requested()) {
    PrimeRosters(context_, service);  // before the sync that may bring a join
    SyncBatch fetched = NextBatch(service);
    context_.counters.CountSync(fetched.problem.ok());
    if (fetched.problem.kind == ServiceProblem::Kind::kSessionRefused) {
      ReportSessionRefused(context_, fetched.problem);
      return false;
    }
    if (!fetched.problem.ok()) {
      // A failed sync: the state says why, and the next try waits longer each time.
      ReportConnection(context_, ConnectionState::kFailed, DescribeProblem("同步消息", fetched.problem));
      clock.WaitFor(stop, backoff.NextMs());
      continue;
    }
    backoff.Reset();
    if (context_.connection.State() == ConnectionState::kFailed) {
      ReportConnection(context_, ConnectionState::kLoggedIn, "连接已恢复");
    }
    std::deque<IncomingMessage> batch(std::make_move_iterator(fetched.messages.begin()),
                                      std::make_move_iterator(fetched.messages.end()));
    while (!batch.empty()) {
      if (stop.stop_requested()) {  // keep the rest of the batch for the next loop
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.insert(pending_.begin(), std::make_move_iterator(batch.begin()),
                        std::make_move_iterator(batch.end()));
        return true;
      }
      const IncomingMessage message = std::move(batch.front());
      batch.pop_front();
      if (HandleMessage(context_, service, message)) {
        ++context_.counters.messagesHandled;
        clock.WaitFor(stop, UniformWaitMs(100, 500));
      }
    }
    clock.WaitFor(stop, UniformWaitMs(500, 1000));
  }
  return true;
}

void MessageLoop::Run(std::stop_token stop, ChatService& service) {
  const bool sessionAccepted = LoopUntilStopped(stop, service);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
  }
  // A refused session needs a new login: a fresh code is shown without the operator's click.
  if (!sessionAccepted && !stop.stop_requested() && onSessionRefused_) onSessionRefused_();
}

}  // namespace qunbot
