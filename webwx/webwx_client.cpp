// Client state: construction, copy, session access. The operations live in one file per area.
#include "webwx/webwx_client.h"

#include "net/http_connections.h"
#include "webwx/sync_check_sender.h"

namespace qunbot {

WebWxClient::WebWxClient(ServiceConfig service)
    : service_(std::move(service)),
      connections_(std::make_shared<HttpConnections>()),
      sync_check_sender_(std::make_unique<SyncCheckSender>()) {}

WebWxClient::~WebWxClient() = default;

// Takes the other's session under its lock, but starts a fresh connection cache and sender, so no
// connection or check on its way is shared.
WebWxClient::WebWxClient(const WebWxClient& other)
    : service_(other.service_),
      connections_(std::make_shared<HttpConnections>()),
      s_(other.Session()),
      sync_check_sender_(std::make_unique<SyncCheckSender>()) {}

// Returns a copy, so the caller reads it after the lock is released.
WebWxSession WebWxClient::Session() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return s_;
}

void WebWxClient::SetSession(const WebWxSession& session) {
  std::lock_guard<std::mutex> lock(mutex_);
  s_ = session;
}

}  // namespace qunbot
