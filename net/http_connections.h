// HttpConnections: the open connections and TLS sessions that successive HttpSessions to the same
// hosts reuse.
//
// An owner (the web client) makes one and hands it to every HttpSession it creates
// (HttpSession::UseConnections); each session still runs its own exchange. After an exchange whose
// reply left the connection open, the connection waits here, and the next exchange to the same
// endpoint (scheme, host, port, proxy and TLS settings) goes out on it, byte for byte the request
// it would send on a new connection; a new connection to an endpoint seen before resumes its TLS
// session. Connections idle for more than 30 s are not reused (the server may be closing them),
// nor those the server has closed or written to meanwhile; at most eight wait here at once.
//
// Sessions on several threads may draw on one cache at the same time: each takes a waiting
// connection for itself (or opens one) and gives it back when its exchange is over.
//
// Thread-safe (one mutex, held only to take or give back). It must outlive every exchange that
// uses it: sessions hold it by shared_ptr. Destroying it closes the waiting connections. Making one
// loads nothing: OpenSSL is loaded by the first HTTPS exchange (net/tls_library.h).
#ifndef QUNBOT_NET_HTTP_CONNECTIONS_H_
#define QUNBOT_NET_HTTP_CONNECTIONS_H_

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/http_connection.h"

namespace qunbot {

class HttpConnections {
 public:
  HttpConnections();
  ~HttpConnections();
  HttpConnections(const HttpConnections&) = delete;
  HttpConnections& operator=(const HttpConnections&) = delete;

 private:
  friend class HttpSession;
  // A waiting connection to the endpoint with this key, still open and idle no longer than the
  // limit (the most recently used first); null when there is none.
  std::unique_ptr<HttpConnection> Take(const std::string& key);
  // Keeps a connection whose exchange is over for the next exchange to the same endpoint.
  void GiveBack(const std::string& key, std::unique_ptr<HttpConnection> connection);
  // The TLS session to resume a new connection to the endpoint with (null when none is kept), and
  // the one to keep.
  TlsSessionPtr Session(const std::string& key);
  void KeepSession(const std::string& key, TlsSessionPtr session);

  struct Waiting {
    std::string key;
    std::chrono::steady_clock::time_point since;
    std::unique_ptr<HttpConnection> connection;
  };
  std::mutex mutex_;
  std::vector<Waiting> waiting_;                  // oldest first
  std::map<std::string, TlsSessionPtr> sessions_;
};

}  // namespace qunbot

#endif  // QUNBOT_NET_HTTP_CONNECTIONS_H_
