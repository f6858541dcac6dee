/*
 * A small HTTP/1.1 server on Boost.Beast. One I/O thread accepts connections, reads each request
 * head and calls the admit function at once. A request admit lets through is read to its end and
 * queued for a fixed pool of handler threads, whose answers are posted back to the I/O thread to
 * be written. Every asynchronous callback checks the connection's Phase first, so a connection
 * closed meanwhile is left alone. An answer may instead be a stream, which is asked for more on a
 * timer tick, after each write and on Wake. Only the job queue and the stopped flag are shared
 * between threads, under the mutex.
 */
#include "console/http_server.h"

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

namespace qunbot {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using SteadyClock = std::chrono::steady_clock;
using Fields = std::vector<std::pair<std::string, std::string>>;

// What a connection is doing; only kHead connections may be closed to make room for a new one.
enum class Phase { kHead, kBody, kHandling, kWriting, kStream, kLingering, kClosed };

// Bytes a refused client may still send (its unread body) before the connection is dropped.
constexpr std::size_t kLingerBytes = 256 * 1024;
// How long a lingering connection keeps reading before its read times out and it is closed.
constexpr std::chrono::seconds kLingerTime{1};

std::string Str(beast::string_view text) { return std::string(text.data(), text.size()); }

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A query part: "%XX" and "+" decoded; a malformed escape stays as it is.
std::string QueryDecode(std::string_view text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      decoded += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
               HexValue(text[i + 2]) >= 0) {
      // This happens only when both hex digits follow: "%41" gives "A", while "%4" at the end or
      // "%zz" stays as it is.
      decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

std::map<std::string, std::string> ParseQuery(std::string_view query) {
  std::map<std::string, std::string> values;
  while (!query.empty()) {
    const size_t end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    const size_t equals = pair.find('=');
    // emplace keeps the first value of a repeated name, so "a=1&a=2" gives a = "1"; a name without
    // "=" gets "".
    values.emplace(QueryDecode(pair.substr(0, equals)),
                   equals == std::string_view::npos ? "" : QueryDecode(pair.substr(equals + 1)));
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
  }
  return values;
}

std::string StatusLine(int status) {
  // An empty reason phrase is written as "Unknown".
  const beast::string_view reason = http::obsolete_reason(static_cast<http::status>(status));
  return "HTTP/1.1 " + std::to_string(status) + " " + (reason.empty() ? "Unknown" : Str(reason)) +
         "\r\n";
}

void AppendFields(const Fields& fields, std::string* out) {
  for (const auto& [name, value] : fields) *out += name + ": " + value + "\r\n";
}

}  // namespace

std::string HttpRequest::Header(const std::string& lowerName) const {
  const auto found = headers.find(lowerName);
  return found == headers.end() ? "" : found->second;
}

std::string HttpRequest::Query(const std::string& name) const {
  const auto found = query.find(name);
  return found == query.end() ? "" : found->second;
}

HttpAnswer HttpServer::Refusal(int status, const std::string& error) {
  HttpAnswer answer;
  answer.status = status;
  // The error goes out as {"error": …}; invalid UTF-8 in it is replaced instead of making dump
  // throw.
  answer.body = nlohmann::json{{"error", error}}.dump(-1, ' ', false,
                                                      nlohmann::json::error_handler_t::replace);
  return answer;
}

class HttpServer::Impl {
 public:
  struct Connection {
    explicit Connection(tcp::socket socket)
        : stream(std::move(socket)), tick(stream.get_executor()) {}
    beast::tcp_stream stream;
    // The buffer's maximum size is a full head plus room for bytes that arrive with it; a longer
    // head fails the read with buffer_overflow, which OnHead handles.
    beast::flat_buffer buffer{kMaxHeadBytes + 4096};
    std::optional<http::request_parser<http::string_body>> parser;
    Phase phase = Phase::kHead;
    // Reset by each ReadHead; MakeRoom closes the connection whose time is earliest.
    SteadyClock::time_point waitingSince = SteadyClock::now();
    bool trusted = false;  // has carried an admitted request
    std::string out;       // the bytes being written
    // Bytes dropped while lingering, counted against kLingerBytes.
    std::size_t lingered = 0;
    char discard[4096];
    // A stream's state.
    std::function<bool(bool, std::string*)> more;
    std::function<void()> closed;
    asio::steady_timer tick;
    // `writing` is true while a stream write is in flight; askAgain records an Ask made meanwhile,
    // so it runs when the write ends.
    bool writing = false, askAgain = false;
  };
  using Conn = std::shared_ptr<Connection>;

  Impl(Admit admit, Handle handle, Fields headers)
      : admit_(std::move(admit)), handle_(std::move(handle)), headers_(std::move(headers)) {}

  int Bind(const std::string& address, int port, std::string* error) {
    beast::error_code ec;
    const asio::ip::address ip = asio::ip::make_address(address, ec);
    if (ec) {
      *error = "cannot listen on " + address + ":" + std::to_string(port) + " (not an address)";
      return 0;
    }
    const tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
    acceptor_.open(endpoint.protocol(), ec);
    // reuse_address lets a restarted server bind a port whose old connections are still in
    // TIME_WAIT.
    if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      *error = "cannot listen on " + address + ":" + std::to_string(port);
      return 0;
    }
    // The bound port is returned, so port 0 yields the port the system picked; 0 means failure.
    return acceptor_.local_endpoint().port();
  }

  void Serve() {
    // A second call does nothing once the I/O thread exists.
    if (ioThread_.joinable()) return;
    // The first accept is queued before run starts; the work guard keeps run from returning while
    // nothing is pending.
    Accept();
    ioThread_ = std::thread([this] { io_.run(); });
    for (int i = 0; i < kHandlerThreads; ++i) handlers_.emplace_back([this] { RunHandlers(); });
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopped_) return;
      stopped_ = true;
    }
    // Handlers are woken and joined while the I/O thread still runs, so the answers they post are
    // taken.
    queued_.notify_all();
    for (std::thread& handler : handlers_) handler.join();  // running handlers finish
    // Connections are closed on the I/O thread, the only one that touches them; dropping the work
    // guard then lets run return.
    asio::post(io_, [this] {
      beast::error_code ignored;
      acceptor_.close(ignored);
      while (!connections_.empty()) Close(connections_.front());
      work_.reset();
    });
    if (ioThread_.joinable()) ioThread_.join();
    // Requests still queued are dropped, together with their connection references.
    jobs_.clear();
  }

  void Wake() {
    asio::post(io_, [this] {
      // A copy is walked because Ask may close a connection, which removes it from connections_.
      for (const Conn& c : std::vector<Conn>(connections_.begin(), connections_.end()))
        Ask(c, false);
    });
  }

 private:
  // --- Connections (the I/O thread) ---

  void Accept() {
    acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
      // An aborted accept or a closed acceptor ends the loop; any other error skips this socket
      // and accepts again.
      if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
      if (!ec) {
        // At kMaxConnections a new connection is kept only when MakeRoom closes another; otherwise
        // the new socket is closed at once.
        if (static_cast<int>(connections_.size()) >= kMaxConnections && !MakeRoom()) {
          beast::error_code ignored;
          socket.close(ignored);
        } else {
          auto c = std::make_shared<Connection>(std::move(socket));
          connections_.push_back(c);
          ReadHead(c);
        }
      }
      Accept();
    });
  }

  // Closes, in this order of choice, a connection that has had its last answer (lingering), the
  // one that has waited longest for its head among those that never carried an admitted request,
  // or among the others; false when every connection is busy.
  bool MakeRoom() {
    // Among connections that fit, picks the one with the earliest waitingSince.
    auto pick = [this](auto fits) {
      Conn oldest;
      for (const Conn& c : connections_) {
        if (fits(*c) && (!oldest || c->waitingSince < oldest->waitingSince)) oldest = c;
      }
      return oldest;
    };
    Conn chosen = pick([](const Connection& c) { return c.phase == Phase::kLingering; });
    if (!chosen)
      chosen = pick([](const Connection& c) { return c.phase == Phase::kHead && !c.trusted; });
    if (!chosen) chosen = pick([](const Connection& c) { return c.phase == Phase::kHead; });
    if (!chosen) return false;
    Close(chosen);
    return true;
  }

  void Close(const Conn& c) {
    // A second call returns at once, so callbacks that finish after a close do nothing more.
    if (c->phase == Phase::kClosed) return;
    c->phase = Phase::kClosed;
    beast::error_code ignored;
    c->stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    c->stream.close();
    c->tick.cancel();
    connections_.remove(c);
    // `closed` is taken out before it runs, so it runs at most once.
    if (c->closed) std::exchange(c->closed, nullptr)();
  }

  void ReadHead(const Conn& c) {
    c->phase = Phase::kHead;
    c->waitingSince = SteadyClock::now();
    // Each request gets a fresh parser, but the buffer is kept, so bytes of a following request
    // that were already read stay.
    c->parser.emplace();
    c->parser->header_limit(kMaxHeadBytes);
    c->parser->body_limit(kMaxBody);
    c->stream.expires_after(kHeadTime);  // the whole head, however slowly it comes
    http::async_read_header(c->stream, c->buffer, *c->parser,
                            [this, c](beast::error_code ec, std::size_t) { OnHead(c, ec); });
  }

  void OnHead(const Conn& c, beast::error_code ec) {
    if (c->phase != Phase::kHead) return;
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
      // Too long: the target when the request line itself never ended.
      const auto data = c->buffer.data();
      const std::string_view seen(static_cast<const char*>(data.data()), data.size());
      // With no CRLF in the buffer the request line itself never ended, so 414; otherwise the
      // header fields were too large, so 431.
      return Refuse(c, seen.find("\r\n") == std::string_view::npos ? 414 : 431,
                    seen.find("\r\n") == std::string_view::npos ? "request target too long"
                                                                : "request headers too large");
    }
    if (ec == http::error::body_limit) return Refuse(c, 413, "request body too large");
    // Timeouts and closed or reset peers end the connection quietly, with no answer.
    if (ec == beast::error::timeout || ec == http::error::end_of_stream || ec == asio::error::eof ||
        ec == asio::error::connection_reset || ec == asio::error::operation_aborted) {
      return Close(c);
    }
    if (ec) return Refuse(c, 400, "bad request");

    const auto& message = c->parser->get();
    HttpRequest request;
    request.method = Str(message.method_string());
    request.target = Str(message.target());
    // The target's length is checked on its own, apart from the head's total limit.
    if (request.target.size() > kMaxLineBytes) return Refuse(c, 414, "request target too long");
    const size_t question = request.target.find('?');
    request.path = request.target.substr(0, question);
    if (question != std::string::npos)
      request.query = ParseQuery(std::string_view(request.target).substr(question + 1));
    std::size_t fields = 0;
    for (const auto& field : message) {
      if (++fields > kMaxFields ||
          field.name_string().size() + field.value().size() + 2 > kMaxLineBytes)
        return Refuse(c, 431, "request headers too large");
      // Names are lower-cased and repeated fields are joined: "Accept: a" and "Accept: b" give "a,
      // b".
      std::string& value = request.headers[Lower(Str(field.name_string()))];
      value += (value.empty() ? "" : ", ") + Str(field.value());
    }
    // A declared Content-Length over kMaxBody is refused before any body byte is read.
    if (const auto length = c->parser->content_length(); length && *length > kMaxBody)
      return Refuse(c, 413, "request body too large");

    std::optional<HttpAnswer> answer;
    try {
      // admit sees the head only. An answer from it is sent at once and never reaches a handler;
      // nullopt lets the request through.
      answer = admit_(request);
    } catch (...) {
      answer = Refusal(500, "internal error");
    }
    if (answer) {
      if (answer->stream) return StartStream(c, std::move(*answer));
      // A body the request may have is not read: such an answer ends the connection.
      const bool keep = c->parser->is_done() && c->parser->keep_alive() && answer->status < 400;
      return Answer(c, *answer, request.method == "HEAD", keep);
    }
    // A connection marked this way comes later in MakeRoom's choice.
    c->trusted = true;
    if (c->parser->is_done()) return Queue(c, std::move(request));
    c->phase = Phase::kBody;
    // The request moves into the read's callback; the body is taken from the parser only once the
    // whole body has arrived.
    auto readBody = [this, c, request = std::move(request)]() mutable {
      c->stream.expires_after(kBodyTime);
      http::async_read(
          c->stream, c->buffer, *c->parser,
          [this, c, request = std::move(request)](beast::error_code ec, std::size_t) mutable {
            if (c->phase != Phase::kBody) return;
            if (ec == http::error::body_limit) return Refuse(c, 413, "request body too large");
            if (ec) return Close(c);
            request.body = std::move(c->parser->release().body());
            Queue(c, std::move(request));
          });
    };
    // A client that sent Expect: 100-continue gets the interim answer first, and the body read
    // starts once it is written.
    if (Lower(request.Header("expect")) == "100-continue") {
      Write(c, "HTTP/1.1 100 Continue\r\n\r\n", std::move(readBody));
      c->phase = Phase::kBody;
    } else {
      readBody();
    }
  }

  // Writes `bytes`, then runs `then` (the connection is closed on a failed or late write).
  void Write(const Conn& c, std::string bytes, std::function<void()> then) {
    // The bytes stay in the connection until the write ends, because async_write writes from the
    // caller's buffer.
    c->out = std::move(bytes);
    c->stream.expires_after(kWriteTime);
    asio::async_write(c->stream, asio::buffer(c->out),
                      [this, c, then = std::move(then)](beast::error_code ec, std::size_t) {
                        if (c->phase == Phase::kClosed) return;
                        if (ec) return Close(c);
                        then();
                      });
  }

  void Answer(const Conn& c, const HttpAnswer& answer, bool headOnly, bool keepAlive) {
    std::string bytes = StatusLine(answer.status);
    // Server-wide headers come first, then the answer's own.
    AppendFields(headers_, &bytes);
    AppendFields(answer.headers, &bytes);
    // 204 and 304 answers carry no Content-Type, Content-Length or body.
    const bool noBody = answer.status == 204 || answer.status == 304;
    if (!noBody) {
      bytes += "Content-Type: " + answer.contentType + "\r\n";
      bytes += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    }
    bytes += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    // A HEAD answer has the same Content-Length as the GET would have, without the body.
    if (!headOnly && !noBody) bytes += answer.body;
    c->phase = Phase::kWriting;
    // After the write, a kept connection reads its next head; any other connection lingers and
    // then closes.
    Write(c, std::move(bytes), [this, c, keepAlive] { keepAlive ? ReadHead(c) : Linger(c); });
  }

  void Refuse(const Conn& c, int status, const std::string& error) {
    // Every refusal ends the connection, because an unread body may follow the head.
    Answer(c, Refusal(status, error), false, false);
  }

  // After a last answer: stop sending, read (and drop) what the client still sends for a moment,
  // so that closing does not reset the connection before the client has read the answer.
  void Linger(const Conn& c) {
    // Only the first call shuts down sending and sets the deadline. Later calls keep reading into
    // `discard` until an error, the deadline or more than kLingerBytes.
    if (c->phase != Phase::kLingering) {
      c->phase = Phase::kLingering;
      beast::error_code ignored;
      c->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
      c->stream.expires_after(kLingerTime);
    }
    c->stream.async_read_some(asio::buffer(c->discard),
                              [this, c](beast::error_code ec, std::size_t n) {
                                if (c->phase != Phase::kLingering) return;
                                c->lingered += n;
                                if (ec || c->lingered > kLingerBytes) return Close(c);
                                Linger(c);
                              });
  }

  // --- Streams (the I/O thread) ---

  void StartStream(const Conn& c, HttpAnswer answer) {
    c->phase = Phase::kStream;
    c->more = std::move(answer.stream);
    c->closed = std::move(answer.streamClosed);
    std::string head = StatusLine(answer.status);
    AppendFields(headers_, &head);
    AppendFields(answer.headers, &head);
    // A stream has no Content-Length, so its end is marked by closing the connection.
    head += "Content-Type: " + answer.contentType + "\r\nConnection: close\r\n\r\n";
    c->writing = true;
    c->askAgain = true;  // its first words follow the head at once
    c->out = std::move(head);
    SendStream(c);
    Tick(c);
  }

  void Tick(const Conn& c) {
    // The timer asks the stream every kStreamTick with tick true, until the connection leaves
    // kStream or Close cancels the timer.
    c->tick.expires_after(kStreamTick);
    c->tick.async_wait([this, c](beast::error_code ec) {
      if (ec || c->phase != Phase::kStream) return;
      Ask(c, true);
      Tick(c);
    });
  }

  // Asks a stream for more and sends it; a stream busy writing is asked again afterwards.
  void Ask(const Conn& c, bool tick) {
    if (c->phase != Phase::kStream) return;
    if (c->writing) {
      c->askAgain = true;
      return;
    }
    std::string more;
    bool goOn = false;
    try {
      // An exception from `more` counts as no bytes and no going on, so the stream is closed.
      goOn = c->more(tick, &more);
    } catch (...) {
    }
    // Empty output with goOn true just waits for the next ask.
    if (more.empty()) {
      if (!goOn) Close(c);
      return;
    }
    c->writing = true;
    c->out = std::move(more);
    // With goOn false, SendStream closes the connection once these last bytes are written.
    SendStream(c, goOn);
  }

  void SendStream(const Conn& c, bool goOn = true) {
    c->stream.expires_after(kWriteTime);
    asio::async_write(c->stream, asio::buffer(c->out),
                      [this, c, goOn](beast::error_code ec, std::size_t) {
                        if (c->phase != Phase::kStream) return;
                        c->writing = false;
                        if (ec || !goOn) return Close(c);
                        // Between writes no deadline applies, since a stream may stay quiet for a
                        // long time.
                        c->stream.expires_never();
                        if (std::exchange(c->askAgain, false)) Ask(c, false);
                      });
  }

  // --- Handlers ---

  void Queue(const Conn& c, HttpRequest request) {
    c->phase = Phase::kHandling;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // At most kMaxQueued requests wait. Beyond that, or after Stop, the request gets 503 and the
      // connection closes.
      if (!stopped_ && jobs_.size() < kMaxQueued) {
        jobs_.push_back({c, std::move(request)});
        queued_.notify_one();
        return;
      }
    }
    Refuse(c, 503, "the console is busy");
  }

  void RunHandlers() {
    for (;;) {
      Job job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        queued_.wait(lock, [this] { return stopped_ || !jobs_.empty(); });
        // Once stopped, a handler returns at its next wait even when jobs remain queued.
        if (stopped_) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      HttpAnswer answer;
      try {
        // handle_ runs on this handler thread, away from the I/O thread.
        answer = handle_(job.request);
      } catch (...) {
        answer = Refusal(500, "internal error");
      }
      const bool headOnly = job.request.method == "HEAD";
      // The answer is posted to the I/O thread, the only one that writes to connections.
      asio::post(io_, [this, c = std::move(job.connection), answer = std::move(answer),
                       headOnly]() mutable {
        // A connection no longer in kHandling was closed meanwhile, so its answer is dropped; a
        // stream's closed callback still runs.
        if (c->phase != Phase::kHandling) {
          if (answer.streamClosed) answer.streamClosed();  // a stream that never started
          return;
        }
        if (answer.stream) return StartStream(c, std::move(answer));
        // Keep-alive follows the request's own head.
        Answer(c, answer, headOnly, c->parser->keep_alive());
      });
    }
  }

  struct Job {
    Conn connection;
    HttpRequest request;
  };

  // The I/O context first: it goes last, after every socket and timer that uses it.
  asio::io_context io_{1};
  // Keeps io_.run from returning while no operation is pending; Stop resets it to let the I/O
  // thread end.
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
  tcp::acceptor acceptor_{io_};
  std::list<Conn> connections_;  // the I/O thread's
  const Admit admit_;
  const Handle handle_;
  const Fields headers_;
  std::thread ioThread_;
  std::vector<std::thread> handlers_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<Job> jobs_;  // guarded by mutex_
  bool stopped_ = false;  // guarded by mutex_
};

HttpServer::HttpServer(Admit admit, Handle handle, Fields headers)
    : impl_(std::make_unique<Impl>(std::move(admit), std::move(handle), std::move(headers))) {}

// Stop joins every thread before the members are destroyed; after an earlier Stop, this call
// returns at once.
HttpServer::~HttpServer() { Stop(); }

int HttpServer::Bind(const std::string& address, int port, std::string* error) {
  return impl_->Bind(address, port, error);
}

void HttpServer::Serve() { impl_->Serve(); }

void HttpServer::Stop() { impl_->Stop(); }

void HttpServer::Wake() { impl_->Wake(); }

}  // namespace qunbot
