// HttpConnections: the open connections, TLS sessions and resolved names that successive
// HttpSessions to the same hosts reuse.
//
// An owner (the web client) makes one and hands it to every HttpSession it creates
// (HttpSession::UseConnections); each session still runs its own exchange. After an exchange its
// connection stays open here, and the next exchange with the same scheme, host, port and TLS
// settings goes out on it, byte for byte the request it would send on a new connection; a new
// connection to a host seen before resumes its TLS session. Connections idle for more than 30 s
// are not reused (the server may be closing them).
//
// One exchange at a time draws on the cache: while one session is performing with it, another
// session (on any thread) performs on a connection of its own, as if it had no cache. So the
// cache never needs more than the owner's own lock, and nothing can go wrong if two threads meet.
//
// Thread-safe. It must outlive every exchange that uses it: sessions hold it by shared_ptr.
// Destroying it closes the cached connections. Nothing throws; a cache that libcurl cannot make
// leaves every session on connections of its own. Making one loads nothing: libcurl is loaded by
// the first exchange (net/curl_library.h).
#ifndef QUNBOT_NET_HTTP_CONNECTIONS_H_
#define QUNBOT_NET_HTTP_CONNECTIONS_H_

#include <mutex>

namespace qunbot {

class HttpConnections {
 public:
  HttpConnections();
  ~HttpConnections();
  HttpConnections(const HttpConnections&) = delete;
  HttpConnections& operator=(const HttpConnections&) = delete;

 private:
  friend class HttpSession;
  // The libcurl share object while the calling exchange holds the cache (made by the first
  // exchange); null when another exchange holds it (or there is none). Release() gives it back.
  void* TryAcquire();
  void Release();

  std::mutex inUse_;       // held by the exchange that performs with share_
  bool tried_ = false;     // under inUse_: the share was made, or could not be
  void* share_ = nullptr;  // CURLSH: connections, TLS sessions, resolved names; under inUse_
};

}  // namespace qunbot

#endif  // QUNBOT_NET_HTTP_CONNECTIONS_H_
