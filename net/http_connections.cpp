#include "net/http_connections.h"

#include "net/curl_library.h"

namespace qunbot {
namespace {

// A share object for connections, TLS sessions and resolved names; null when libcurl cannot make
// one. Only one exchange at a time uses it (inUse_), so it needs no lock callbacks.
CURLSH* MakeShare(const CurlFunctions& api) {
  CURLSH* share = api.share_init();
  if (share == nullptr) return nullptr;
  for (curl_lock_data data : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_DNS}) {
    if (api.share_setopt(share, CURLSHOPT_SHARE, data) != CURLSHE_OK) {
      api.share_cleanup(share);
      return nullptr;
    }
  }
  return share;
}

}  // namespace

HttpConnections::HttpConnections() = default;

HttpConnections::~HttpConnections() {
  if (share_ != nullptr) CurlLibrary()->share_cleanup(static_cast<CURLSH*>(share_));
}

void* HttpConnections::TryAcquire() {
  if (!inUse_.try_lock()) return nullptr;
  if (!tried_) {  // the first exchange makes the share, so that no library loads before one
    tried_ = true;
    if (const CurlFunctions* api = CurlLibrary()) share_ = MakeShare(*api);
  }
  if (share_ == nullptr) inUse_.unlock();
  return share_;
}

void HttpConnections::Release() { inUse_.unlock(); }

}  // namespace qunbot
