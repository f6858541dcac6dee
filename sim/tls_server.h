// TlsServer: a small HTTPS/1.1 server over OpenSSL that hands each request to one handler.
//
// Unlike general server libraries it keeps what a protocol simulator must see: the header lines in
// the order they were sent and the body as raw bytes, whatever its Content-Type or size. It answers
// "Expect: 100-continue", reads Content-Length and chunked bodies, keeps connections alive, and can
// drop a connection without an answer. One thread per connection; the handler may run on several
// threads at once and must guard its own state.
// Threads: Start/Stop/Port from one owning thread. Start() ignores SIGPIPE for the process (a peer
// that hangs up must not kill it). Failure: Start() returns false when the certificate, the key or
// the port cannot be used. Binds 127.0.0.1 only.
#ifndef QUNBOT_SIM_TLS_SERVER_H_
#define QUNBOT_SIM_TLS_SERVER_H_

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qunbot::sim {

struct HttpRequest {
  std::string method;
  std::string target;  // as sent: path and query
  std::string path;    // target up to "?"
  std::string query;   // target after "?", raw
  std::vector<std::pair<std::string, std::string>> headers;  // in the order sent
  std::string body;
  std::string serverName;  // the TLS SNI name the client connected to ("" when it sent none)
  int connection = 0;      // numbers the server's connections from 1, in the order accepted
  bool tlsResumed = false;  // the connection resumed an earlier TLS session

  // The first header of that name (case-insensitive), or "".
  std::string Header(const std::string& name) const;
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Length is added
  std::string body;
  bool drop = false;  // close the connection without answering
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

class TlsServer {
 public:
  TlsServer() = default;
  ~TlsServer();
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  bool Start(const std::filesystem::path& certFile, const std::filesystem::path& keyFile, int port,
             HttpHandler handler);
  void Stop();  // closes every connection and waits for their threads
  int Port() const { return port_; }

 private:
  void AcceptLoop();
  void Serve(int fd);

  void* ctx_ = nullptr;  // SSL_CTX
  int listenFd_ = -1;
  int port_ = 0;
  HttpHandler handler_;
  std::atomic<bool> running_{false};
  std::thread acceptThread_;
  std::mutex mutex_;
  std::condition_variable idle_;
  std::set<int> openFds_;
  int active_ = 0;
  std::atomic<int> connections_{0};
};

}  // namespace qunbot::sim

#endif  // QUNBOT_SIM_TLS_SERVER_H_
