/*
 * Sends operator notifications without blocking the robot. The model listener, OnChange, turns
 * status changes into JSON bodies through Queue. Queue drops a state equal to the last one told
 * and caps the queue. The jthread worker, Run, takes one body at a time and POSTs it with growing
 * retry delays. Stopped queues a final "stopped" body and waits until the queue is empty and
 * nothing is in flight. mutex_ and changed_ guard and signal the queue, sending_ and lastState_
 * across both threads.
 */
#include "app/notifier.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>

#include "net/display_text.h"
#include "net/http_session.h"
#include "net/local_text_codec.h"
#include "robot/robot_context.h"

namespace qunbot {
namespace {

std::string IsoTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char time[32], zone[8];
  std::strftime(time, sizeof time, "%Y-%m-%dT%H:%M:%S", &local);
  std::strftime(zone, sizeof zone, "%z", &local);  // +0800, written +08:00
  const std::string offset(zone);
  // A %z of "+0800" becomes "+08" + ":" + "00", giving "+08:00".
  return std::string(time) + offset.substr(0, 3) + ":" + offset.substr(3);
}

const char* StateName(ConnectionState state) {
  switch (state) {
    case ConnectionState::kExpired:
      return "expired";
    case ConnectionState::kWaitingForScan:
      return "waiting_for_scan";
    default:
      return nullptr;  // nothing an operator must do
  }
}

}  // namespace

Notifier::Notifier(RobotContext& context, std::string url, std::string caFile)
    : context_(context), url_(std::move(url)), caFile_(std::move(caFile)) {
  worker_ = std::jthread([this](std::stop_token stop) { Run(stop); });
  listener_ = context_.model.Subscribe([this](const Change& change) { OnChange(change); });
}

Notifier::~Notifier() {
  context_.model.Unsubscribe(listener_);
  worker_.request_stop();
  changed_.notify_all();
}

void Notifier::OnChange(const Change& change) {
  if (change.kind != ChangeKind::kStatus) return;
  const ConnectionState state = context_.connection.State();
  if (const char* name = StateName(state))
    Queue(name, context_.connection.Reason());
  else {
    std::lock_guard<std::mutex> lock(mutex_);
    // Clearing lastState_ makes a later expiry or scan a new state again.
    lastState_.clear();  // a later expiry or scan is news again
  }
}

void Notifier::Queue(const std::string& state, const std::string& reason) {
  std::string groups;
  for (const GroupRow& row : context_.model.Snapshot().groups) {
    // Ticked groups A and B give "A、B"; the separator is converted to the local encoding like the
    // names.
    if (row.ticked) groups += (groups.empty() ? "" : Utf8ToLocal("、")) + row.name;
  }
  const std::string body = nlohmann::json{
      {"state", state},
      {"reason", LocalToUtf8(VisibleText(reason))},
      {"group", LocalToUtf8(VisibleText(DisplayText(groups)))},
      {"time", IsoTimeNow()}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::lock_guard<std::mutex> lock(mutex_);
  if (state == lastState_) return;  // said already
  lastState_ = state;
  // At 32 waiting bodies the oldest is dropped.
  if (queue_.size() >= kMaxQueued) queue_.pop_front();
  queue_.push_back(body);
  changed_.notify_all();
}

void Notifier::Stopped(int waitMs) {
  Queue("stopped", "");
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, std::chrono::milliseconds(waitMs),
                    [this] { return queue_.empty() && !sending_; });
}

bool Notifier::Post(const std::string& body) {
  HttpSession session;
  session.SetTimeouts(5000, 5000, 5000, 10000);
  if (!caFile_.empty()) session.SetCaFile(caFile_);
  session.Open("POST", url_);
  session.SetRequestHeader("Content-Type", "application/json");
  session.SetRequestHeader("Expect", "");
  session.SendBytes(body);
  return session.StatusCode() >= 200 && session.StatusCode() < 300;
}

void Notifier::Run(std::stop_token stop) {
  bool failedBefore = false;
  while (!stop.stop_requested()) {
    std::string body;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Also wakes on a stop request; an empty queue then ends the worker.
      changed_.wait(lock, stop, [this] { return !queue_.empty(); });
      if (queue_.empty()) return;
      body = queue_.front();
      queue_.pop_front();
      // Tells Stopped that a body is still in flight after it has left the queue.
      sending_ = true;
    }
    bool sent = false;
    for (int attempt = 0, waitMs = 1000; attempt < kTries && !sent && !stop.stop_requested();
         ++attempt) {
      sent = Post(body);
      if (sent) break;
      std::unique_lock<std::mutex> lock(mutex_);
      // The predicate is never true, so only a stop request cuts the wait short. The delays run
      // 1000, 2000 … 32000 ms, then stay at 60000.
      changed_.wait_for(lock, stop, std::chrono::milliseconds(waitMs), [] { return false; });
      waitMs = std::min(waitMs * 2, 60000);
    }
    // Logged only for the first of consecutive failed notifications; a successful send resets
    // failedBefore.
    if (!sent && !failedBefore) context_.model.Log(Utf8ToLocal("通知未能送达 " + url_) + "\r\n");
    failedBefore = !sent;
    std::lock_guard<std::mutex> lock(mutex_);
    sending_ = false;
    // Wakes Stopped so it can re-check its condition.
    changed_.notify_all();
  }
}

}  // namespace qunbot
