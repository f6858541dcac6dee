// HttpServer: a small HTTP/1.1 server (Boost.Beast over Boost.Asio) that stays answerable under a
// flood from anyone who can reach its port, for the web console.
//
// Every bound holds before the caller's own checks see a request:
//   - a request head (request line and header fields) of at most kMaxHeadBytes, no line over
//     kMaxLineBytes (414 for the target, 431 for a field) and at most kMaxFields fields (431);
//   - the whole head within kHeadTime of the connection's start or of the previous answer (an
//     idle kept-alive connection is closed then too); a body within kBodyTime;
//   - a body of at most kMaxBody bytes however it is framed: a larger Content-Length is refused
//     (413) as soon as the head is read, a chunked body past the bound is cut off with 413;
//   - at most kMaxConnections open connections: a new one past the bound closes the one that has
//     waited longest for its head (one already answered and closing first, then connections that
//     never carried an admitted request);
//   - admitted requests wait for one of kHandlerThreads handlers in a queue of at most kMaxQueued
//     (503 beyond).
// Every refusal closes the connection (an unread body is never taken for a request).
//
// The caller decides in two steps. `admit` runs on the server's I/O thread as soon as a head is
// read (it must be quick and never wait): an answer refuses the request or answers it at once (a
// page's own files); no answer admits it, its body is read and `handle` runs on a handler thread
// (it may wait, e.g. for the robot's worker). An answer with a `stream` keeps its connection
// open: the stream is asked for more on the I/O thread whenever Wake is called and every
// kStreamTick; it appends what to send and returns false to end.
//
// Threads: Bind, Serve and Stop on one outside thread. Wake from any thread (it never waits).
// Memory: each connection holds at most its head (and, once admitted, its body); the server's
// threads are the one I/O thread and the handlers.
#ifndef QUNBOT_CONSOLE_HTTP_SERVER_H_
#define QUNBOT_CONSOLE_HTTP_SERVER_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qunbot {

struct HttpRequest {
  std::string method;                          // "GET", "POST", …
  std::string target;                          // as sent: path and query
  std::string path;                            // the target without its query
  std::map<std::string, std::string> query;    // decoded; the first of repeated names
  std::map<std::string, std::string> headers;  // names in lower case; repeats joined by ", "
  std::string body;
  std::string Header(const std::string& lowerName) const;
  std::string Query(const std::string& name) const;
};

struct HttpAnswer {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // Keeps the connection open as a stream: `tick` is true every kStreamTick. Appends what to send
  // to `out`; false ends the stream (what it appended is still sent).
  std::function<bool(bool tick, std::string* out)> stream;
  // Called once when a stream ends, for whatever reason (also when it never started).
  std::function<void()> streamClosed;
};

class HttpServer {
 public:
  static constexpr std::size_t kMaxHeadBytes = 16 * 1024;
  static constexpr std::size_t kMaxLineBytes = 8 * 1024;
  static constexpr std::size_t kMaxFields = 100;
  static constexpr std::size_t kMaxBody = 1024 * 1024;
  static constexpr std::chrono::seconds kHeadTime{10};
  static constexpr std::chrono::seconds kBodyTime{30};
  static constexpr std::chrono::seconds kWriteTime{30};
  static constexpr std::chrono::seconds kStreamTick{15};
  static constexpr int kMaxConnections = 128;
  static constexpr int kHandlerThreads = 3;
  static constexpr std::size_t kMaxQueued = 32;

  using Admit = std::function<std::optional<HttpAnswer>(const HttpRequest& head)>;
  using Handle = std::function<HttpAnswer(const HttpRequest& request)>;

  // `headers` go on every answer (refusals included).
  HttpServer(Admit admit, Handle handle, std::vector<std::pair<std::string, std::string>> headers);
  ~HttpServer();  // Stop
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds `address`:`port` (0: a free port); the bound port, or 0 (and `error` says why) when the
  // address cannot be bound. Connections wait in the system's queue until Serve.
  int Bind(const std::string& address, int port, std::string* error);
  // Starts the threads that serve the bound port.
  void Serve();
  // Stops accepting, closes every connection (streams included), lets running handlers finish
  // and waits for the threads. Idempotent.
  void Stop();
  // Asks every open stream for more (on the I/O thread, soon). Any thread; never waits.
  void Wake();

  // The answer for a refusal: {"error": "..."} with `status`.
  static HttpAnswer Refusal(int status, const std::string& error);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qunbot

#endif  // QUNBOT_CONSOLE_HTTP_SERVER_H_
