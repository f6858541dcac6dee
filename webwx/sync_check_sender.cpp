/*
 * Runs sync checks on one worker thread, started by the first accepted Post. Post, WaitIdle, Run
 * and the destructor share stop_, busy_ and pending_ under mutex_, and wake_ wakes both the worker
 * and any waiters. At most one request is held: Post refuses while one is pending or being sent.
 */
#include "webwx/sync_check_sender.h"

#include <system_error>

#include "net/http_session.h"

namespace qunbot {
namespace {

// The check is a courtesy to the service; it must not linger.
constexpr int kSyncCheckTimeoutMs = 5000;

void SendAndForget(const PreparedRequest& request,
                   const std::shared_ptr<HttpConnections>& connections) {
  HttpSession http;
  http.SetCaFile(request.ca_file);
  http.UseConnections(connections);
  http.SetTimeouts(kSyncCheckTimeoutMs, kSyncCheckTimeoutMs, kSyncCheckTimeoutMs, kSyncCheckTimeoutMs);
  http.Open("GET", request.url);
  http.SetHeadersWithDefaults(request.headers);
  http.SetCookie(request.cookie);
  http.Send();  // the reply is not read
}

}  // namespace

SyncCheckSender::~SyncCheckSender() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool SyncCheckSender::Post(PreparedRequest request) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Refused once stopping, or while a check is pending or in flight.
  if (stop_ || busy_ || pending_) return false;
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread(&SyncCheckSender::Run, this);
    } catch (const std::system_error&) {
      return false;  // no thread to spare: this check is skipped
    }
  }
  pending_ = std::move(request);
  wake_.notify_all();
  return true;
}

void SyncCheckSender::WaitIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait(lock, [this] { return !busy_ && !pending_; });
}

void SyncCheckSender::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stop_ || pending_.has_value(); });
    if (stop_) break;
    PreparedRequest request = std::move(*pending_);
    pending_.reset();
    busy_ = true;
    // Unlocked during the send so Post and WaitIdle do not wait on the network.
    lock.unlock();
    SendAndForget(request, connections_);
    lock.lock();
    busy_ = false;
    wake_.notify_all();
  }
  // On stop, a request not yet taken is dropped and idle is signalled so WaitIdle returns.
  pending_.reset();
  busy_ = false;
  wake_.notify_all();
}

}  // namespace qunbot
