// ConsoleServer: the robot's local web console — a second way, beside the window and the terminal,
// to watch and steer the robot, from a browser on this machine (or, with --console-listen, from
// another one).
//
// It serves the page (console/page/, built into the program), the JSON API (console/console_api.h),
// the event stream under /api/ and the robot's figures for a monitoring system (/metrics,
// console/console_metrics.h), over plain HTTP on the bounded server of console/http_server.h:
// heads, bodies, times, connections and queued requests are bounded before any check, so nobody
// without the token can exhaust or stall it. Every request then passes the RequestGuard
// (console/request_guard.h): host, origin, token, method, the action header. The page's own files
// are answered at once; everything else runs on the server's handlers. Event streams (at most
// kMaxStreams) hold no thread: the model's changes wake them. Every refusal and error is a
// 4xx/5xx status with {"error": "..."}; a handler never crashes the program. Replies carry a
// strict Content-Security-Policy (scripts and styles of the page only; pictures of the page's
// own making), nosniff, no framing, no caching and no referrer.
//
// Lifetime: Bind binds (port 0: a free one; connections wait in the system's queue) and Serve
// answers them — in two steps so that nothing reaches a robot that has not loaded its settings yet;
// Start does both. Stop (or the destructor) ends the event
// streams and waiting chart requests, stops accepting, and waits for the handlers. The robot must
// outlive the server.
// Threads: Bind, Serve, Start and Stop from one thread (the program's main or window thread);
// nothing else here is called from outside. The server's threads call only the robot's non-waiting
// API.
#ifndef QUNBOT_CONSOLE_CONSOLE_SERVER_H_
#define QUNBOT_CONSOLE_CONSOLE_SERVER_H_

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "console/http_server.h"
#include "console/request_guard.h"

namespace qunbot {

class Robot;
class ConsoleEvents;
class ConsoleApi;

struct ConsoleOptions {
  std::string listen = "127.0.0.1";  // the address to bind
  int port = 0;                      // 0: a free port
  std::string token;                 // empty: a fresh random one (console/console_token.h)
  int chartTimeoutMs = 60000;        // how long a chart request waits for the robot
};

class ConsoleServer {
 public:
  static constexpr std::size_t kMaxBody = HttpServer::kMaxBody;
  static constexpr int kMaxStreams = 4;

  ConsoleServer(Robot& robot, ConsoleOptions options);
  ~ConsoleServer();
  ConsoleServer(const ConsoleServer&) = delete;
  ConsoleServer& operator=(const ConsoleServer&) = delete;

  // Binds; false (and `error` says why) when the address cannot be bound or no token can be made.
  bool Bind(std::string* error);
  // Answers what comes (after a successful Bind).
  void Serve();
  // Bind and Serve.
  bool Start(std::string* error);
  void Stop();

  int Port() const { return port_; }
  const std::string& Token() const { return options_.token; }
  // "http://HOST:PORT/#token=TOKEN", HOST being 127.0.0.1 unless another address was given.
  std::string Url() const;
  // True when bound to a loopback address only.
  bool LoopbackOnly() const;

 private:
  struct Route {
    Access access;
    HttpServer::Handle handle;  // null for the page's own files
  };
  void MakeRoutes();
  std::optional<HttpAnswer> Admit(const HttpRequest& head) const;
  HttpAnswer Handle(const HttpRequest& request) const;
  HttpAnswer EventStream() const;

  Robot& robot_;
  ConsoleOptions options_;
  int port_ = 0;
  std::map<std::string, Route> routes_;
  std::unique_ptr<ConsoleEvents> events_;
  std::unique_ptr<ConsoleApi> api_;
  std::unique_ptr<RequestGuard> guard_;
  std::unique_ptr<HttpServer> server_;
  std::atomic<bool> stopping_{false};
  mutable std::atomic<bool> charting_{false};  // one chart request waits at a time
};

// True when `address` (as given to --console-listen) is a loopback address or "localhost"; the
// short forms the C library reads ("127.1") count as what they stand for.
bool IsLoopbackAddress(const std::string& address);
// `address` as the server binds it: "localhost" and short IPv4 forms as dotted quads.
std::string BindAddress(const std::string& address);

}  // namespace qunbot

#endif  // QUNBOT_CONSOLE_CONSOLE_SERVER_H_
