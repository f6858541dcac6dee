// SyncCheckSender: sends one prepared sync check at a time on its own background thread.
//
// Post() never blocks: it hands the request to the sender's thread, or drops it when a check is
// still on its way. The reply is read and discarded. The destructor waits for the check on its
// way (bounded by the request's short time-outs) and ends the thread. The checks reuse their
// connection to the push host (a cache of connections of the sender's own).
// Thread-safe; one internal mutex, never held while the network is used.
#ifndef QUNBOT_WEBWX_SYNC_CHECK_SENDER_H_
#define QUNBOT_WEBWX_SYNC_CHECK_SENDER_H_

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "net/http_connections.h"

namespace qunbot {

struct PreparedRequest {
  std::string url;
  std::string headers;  // header block handed to SetHeadersWithDefaults
  std::string cookie;
  std::string ca_file;
};

class SyncCheckSender {
 public:
  SyncCheckSender() = default;
  ~SyncCheckSender();
  SyncCheckSender(const SyncCheckSender&) = delete;
  SyncCheckSender& operator=(const SyncCheckSender&) = delete;

  // False when the request was dropped because another one is still pending or on its way.
  bool Post(PreparedRequest request);
  // Waits until nothing is pending or on its way (for tools that exit right after).
  void WaitIdle();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<PreparedRequest> pending_;
  bool busy_ = false;
  bool stop_ = false;
  std::thread thread_;  // started with the first request
  // Used by the sender's thread only.
  const std::shared_ptr<HttpConnections> connections_ = std::make_shared<HttpConnections>();
};

}  // namespace qunbot

#endif  // QUNBOT_WEBWX_SYNC_CHECK_SENDER_H_
