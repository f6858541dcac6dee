// One connection to an HTTP server: a TCP socket, through a proxy's tunnel when one is named, with
// TLS on top for https; the transport under an HttpSession's exchange.
//
// Open resolves the name ("localhost" and every "*.localhost" name are the loopback addresses,
// without asking the resolver), connects, opens a proxy's CONNECT tunnel and does the TLS
// handshake, all before the deadline; the server's certificate is always verified (its chain
// against the CA file, or the system store when none is named, and its name against the host).
// Reads and writes wait at most their stall limit for the socket to become ready (0 or less: no
// limit), so a slow but steady transfer is never cut.
//
// Failures come back as a reason in libcurl's words (the host and port, never a path or query),
// so a message built from them reads as before. Nothing throws.
//
// A connection belongs to one thread at a time (the exchange using it, or the cache holding it).
#ifndef QUNBOT_NET_HTTP_CONNECTION_H_
#define QUNBOT_NET_HTTP_CONNECTION_H_

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace qunbot {

// Where a connection goes and how it is secured; connections are reused only for an equal Key().
struct HttpEndpoint {
  bool tls = false;
  std::string host;
  int port = 0;
  std::string proxy;              // "host:port", "" for none
  std::string caFile;             // "" for the system store
  std::string clientCertificate;  // PEM file with the certificate and its key, "" for none
  std::string Key() const;
};

// A TLS session kept for resuming the next connection to the same endpoint.
using TlsSessionPtr = std::shared_ptr<void>;

class HttpConnection {
 public:
  using Clock = std::chrono::steady_clock;

  // A connected (and for https, handshaken) connection, or null with the reason in *error.
  // `resume` is a session of an earlier connection to the same endpoint (may be null).
  static std::unique_ptr<HttpConnection> Open(const HttpEndpoint& endpoint, Clock::time_point deadline,
                                              const TlsSessionPtr& resume, std::string* error);
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  // Writes all the bytes; false with the reason ("Send failure: …", a time-out) in *error.
  bool WriteAll(std::string_view bytes, int stallMs, std::string* error);
  // Reads what has arrived, waiting for some: the count (> 0), 0 when the server closed the
  // connection, -1 on failure (the reason in *error).
  long Read(char* buffer, size_t size, int stallMs, std::string* error);
  // True when nothing has arrived since the last reply and the server has not closed: the
  // connection can carry another request.
  bool StillOpen();
  // A copy of the TLS session, to resume the next connection with, the first time it is asked for
  // after an exchange (the server's tickets have come with the first reply); null afterwards and
  // for plain HTTP.
  TlsSessionPtr NewSession();

 private:
  HttpConnection(int fd, std::string peer) : fd_(fd), peer_(std::move(peer)) {}
  bool Handshake(const HttpEndpoint& endpoint, Clock::time_point deadline, const TlsSessionPtr& resume,
                 std::string* error);
  bool Tunnel(const HttpEndpoint& endpoint, Clock::time_point deadline, std::string* error);

  int fd_ = -1;
  std::string peer_;   // "host:port" for messages
  void* ssl_ = nullptr;  // SSL*, null for plain HTTP
  bool sessionGiven_ = false;
};

}  // namespace qunbot

#endif  // QUNBOT_NET_HTTP_CONNECTION_H_
