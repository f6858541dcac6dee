#include "net/http_connections.h"

#include <curl/curl.h>

namespace qunbot {

void HttpConnections::InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpConnections::HttpConnections() {
  InitLibrary();
  CURLSH* share = curl_share_init();
  if (share == nullptr) return;
  // Only one exchange at a time uses the share (inUse_), so it needs no lock callbacks.
  for (curl_lock_data data :
       {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_DNS}) {
    if (curl_share_setopt(share, CURLSHOPT_SHARE, data) != CURLSHE_OK) {
      curl_share_cleanup(share);
      return;
    }
  }
  share_ = share;
}

HttpConnections::~HttpConnections() {
  if (share_ != nullptr) curl_share_cleanup(static_cast<CURLSH*>(share_));
}

void* HttpConnections::TryAcquire() {
  if (share_ == nullptr || !inUse_.try_lock()) return nullptr;
  return share_;
}

void HttpConnections::Release() { inUse_.unlock(); }

}  // namespace qunbot
