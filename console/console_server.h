// ConsoleServer: the robot's local web console — a second way, beside the window and the terminal,
// to watch and steer the robot, from a browser on this machine (or, with --console-listen, from
// another one).
//
// It serves the page (console/page/, built into the program), the JSON API (console/console_api.h)
// and the event stream under /api/, over plain HTTP with cpp-httplib, on its own threads: one that
// accepts connections and a small pool that answers them (each open event stream holds one; at most
// kMaxStreams at once). Every request first passes the RequestGuard (console/request_guard.h):
// host, origin, token, method, the action header. Bodies are limited to kMaxBody bytes (413
// beyond); every refusal and error is a 4xx/5xx status with {"error": "..."}; a handler never
// crashes the program. Replies carry a strict Content-Security-Policy (scripts and styles of the
// page only), nosniff, no framing, no caching and no referrer.
//
// Lifetime: Start binds (port 0: a free one) and serves; Stop (or the destructor) wakes the event
// streams and waiting chart requests, stops accepting, and waits for the pool (at most the
// keep-alive time of an idle connection). The robot must outlive the server.
// Threads: Start and Stop from one thread (the program's main or window thread); nothing else here
// is called from outside. The server's threads call only the robot's non-waiting API.
#ifndef QUNBOT_CONSOLE_CONSOLE_SERVER_H_
#define QUNBOT_CONSOLE_CONSOLE_SERVER_H_

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace qunbot {

class Robot;
class ConsoleEvents;
class ConsoleApi;
class RequestGuard;

struct ConsoleOptions {
  std::string listen = "127.0.0.1";  // the address to bind
  int port = 0;                      // 0: a free port
  std::string token;                 // empty: a fresh random one
  int chartTimeoutMs = 60000;        // how long a chart request waits for the robot
};

class ConsoleServer {
 public:
  static constexpr std::size_t kMaxBody = 1024 * 1024;
  static constexpr int kMaxStreams = 4;

  ConsoleServer(Robot& robot, ConsoleOptions options);
  ~ConsoleServer();
  ConsoleServer(const ConsoleServer&) = delete;
  ConsoleServer& operator=(const ConsoleServer&) = delete;

  // Binds and starts serving; false (and `error` says why) when the address cannot be bound or no
  // token can be made.
  bool Start(std::string* error);
  void Stop();

  int Port() const { return port_; }
  const std::string& Token() const { return options_.token; }
  // "http://HOST:PORT/#token=TOKEN", HOST being 127.0.0.1 unless another address was given.
  std::string Url() const;
  // True when bound to a loopback address only.
  bool LoopbackOnly() const;

 private:
  void Route();

  Robot& robot_;
  ConsoleOptions options_;
  int port_ = 0;
  std::unique_ptr<ConsoleEvents> events_;
  std::unique_ptr<ConsoleApi> api_;
  std::unique_ptr<RequestGuard> guard_;
  std::unique_ptr<httplib::Server> server_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// True when `address` (as given to --console-listen) is a loopback address or "localhost".
bool IsLoopbackAddress(const std::string& address);

}  // namespace qunbot

#endif  // QUNBOT_CONSOLE_CONSOLE_SERVER_H_
