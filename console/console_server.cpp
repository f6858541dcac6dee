#include "console/console_server.h"

#include <arpa/inet.h>
#include <httplib.h>

#include <chrono>
#include <map>

#include "console/console_api.h"
#include "console/console_events.h"
#include "console/console_token.h"
#include "console/page_assets.h"
#include "console/request_guard.h"
#include "robot/robot.h"

namespace qunbot {
namespace {

using namespace std::chrono_literals;

const std::map<std::string, Access>& Routes() {
  static const std::map<std::string, Access> routes = {
      {"/", Access::kPage},
      {"/console.css", Access::kPage},
      {"/console.js", Access::kPage},
      {"/favicon.ico", Access::kPage},
      {"/api/state", Access::kRead},
      {"/api/log", Access::kRead},
      {"/api/qr", Access::kRead},
      {"/api/chart", Access::kRead},
      {"/api/events", Access::kRead},
      {"/api/session", Access::kChange},
      {"/api/setting", Access::kChange},
      {"/api/tick", Access::kChange},
      {"/api/members", Access::kChange},
      {"/api/command", Access::kChange},
      {"/api/search", Access::kChange},
      {"/api/login", Access::kChange},
      {"/api/answer", Access::kChange},
      {"/api/removals", Access::kRead},
      {"/api/blacklist", Access::kChange},
  };
  return routes;
}

void Send(httplib::Response& res, const ApiReply& reply) {
  res.status = reply.status;
  res.set_content(reply.body, reply.contentType);
}

const char* StatusReason(int status) {
  switch (status) {
    case 400:
      return "bad request";
    case 404:
      return "not found";
    case 405:
      return "method not allowed";
    case 413:
      return "request body too large";
    case 414:
      return "request target too long";
    case 431:
      return "request headers too large";
    default:
      return status < 500 ? "bad request" : "internal error";
  }
}

}  // namespace

bool IsLoopbackAddress(const std::string& address) {
  if (address == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, address.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

ConsoleServer::ConsoleServer(Robot& robot, ConsoleOptions options)
    : robot_(robot), options_(std::move(options)) {}

ConsoleServer::~ConsoleServer() { Stop(); }

bool ConsoleServer::LoopbackOnly() const { return IsLoopbackAddress(options_.listen); }

std::string ConsoleServer::Url() const {
  std::string host = options_.listen;
  if (host == "0.0.0.0" || host == "::" || host.empty()) host = "127.0.0.1";
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return "http://" + host + ":" + std::to_string(port_) + "/#token=" + options_.token;
}

bool ConsoleServer::Start(std::string* error) {
  if (options_.token.empty()) options_.token = NewConsoleToken();
  if (options_.token.empty()) {
    *error = "no random token could be made";
    return false;
  }
  server_ = std::make_unique<httplib::Server>();
  // Each open event stream holds a thread, and so does each idle kept-alive connection of a page
  // (a browser opens up to six) until its keep-alive time ends.
  server_->new_task_queue = [] { return new httplib::ThreadPool(kMaxStreams + 8); };
  const std::string listen = options_.listen == "localhost" ? "127.0.0.1" : options_.listen;
  if (options_.port == 0) {
    port_ = server_->bind_to_any_port(listen);
  } else {
    port_ = server_->bind_to_port(listen, options_.port) ? options_.port : -1;
  }
  if (port_ <= 0) {
    *error = "cannot listen on " + options_.listen + ":" + std::to_string(options_.port);
    server_.reset();
    port_ = 0;
    return false;
  }
  events_ = std::make_unique<ConsoleEvents>(robot_.Model(), kMaxStreams);
  api_ = std::make_unique<ConsoleApi>(robot_, *events_);
  guard_ = std::make_unique<RequestGuard>(options_.token, port_, options_.listen, LoopbackOnly());
  Route();
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // cpp-httplib has no "ready" signal: wait until it says it runs, so Stop always reaches it.
  for (int i = 0; i < 5000 && !server_->is_running(); ++i) std::this_thread::sleep_for(1ms);
  return true;
}

void ConsoleServer::Stop() {
  if (!server_) return;
  stopping_ = true;
  events_->Stop();
  server_->stop();
  if (thread_.joinable()) thread_.join();
  server_.reset();
}

void ConsoleServer::Route() {
  httplib::Server& server = *server_;
  server.set_payload_max_length(kMaxBody);
  server.set_keep_alive_timeout(3);
  server.set_default_headers({
      {"Content-Security-Policy",
       "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src "
       "'self'; "
       "base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
      {"X-Content-Type-Options", "nosniff"},
      {"X-Frame-Options", "DENY"},
      {"Referrer-Policy", "no-referrer"},
      {"Cache-Control", "no-store"},
  });

  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    const RequestFacts facts{req.method,
                             req.path,
                             req.get_header_value("Host"),
                             req.get_header_value("Origin"),
                             req.get_header_value("Sec-Fetch-Site"),
                             req.get_header_value("Cookie"),
                             req.get_header_value("Authorization"),
                             req.get_header_value(kActionHeader)};
    const auto route = Routes().find(req.path);
    const Access access = route == Routes().end() ? Access::kUnknown : route->second;
    const Verdict verdict = guard_->Check(facts, access);
    if (verdict.Allowed()) return httplib::Server::HandlerResponse::Unhandled;
    Send(res, ErrorReply(verdict.status, verdict.error));
    if (verdict.status == 405)
      res.set_header("Allow", access == Access::kChange ? "POST" : "GET, HEAD");
    res.set_header("Connection", "close");  // an unread body must not be taken for the next request
    return httplib::Server::HandlerResponse::Handled;
  });
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty()) Send(res, ErrorReply(res.status, StatusReason(res.status)));
  });
  server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        Send(res, ErrorReply(500, "internal error"));
      });

  for (const char* path : {"/", "/console.css", "/console.js"}) {
    server.Get(path, [](const httplib::Request& req, httplib::Response& res) {
      const PageAsset* asset = FindPageAsset(req.path);
      res.set_content(std::string(asset->bytes), std::string(asset->contentType));
    });
  }
  server.Get("/favicon.ico",
             [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  server.Get("/api/state",
             [this](const httplib::Request&, httplib::Response& res) { Send(res, api_->State()); });
  server.Get("/api/log", [this](const httplib::Request& req, httplib::Response& res) {
    Send(res, api_->Log(req.get_param_value("since")));
  });
  server.Get("/api/removals", [this](const httplib::Request& req, httplib::Response& res) {
    Send(res, api_->Removals(req.get_param_value("limit")));
  });
  server.Get("/api/qr", [this](const httplib::Request&, httplib::Response& res) {
    Send(res, api_->QrPicture());
  });
  server.Get("/api/chart", [this](const httplib::Request& req, httplib::Response& res) {
    Send(res, api_->Chart(req.get_param_value("group"), stopping_, options_.chartTimeoutMs));
  });
  server.Get("/api/events", [this](const httplib::Request&, httplib::Response& res) {
    if (!events_->Enter()) return Send(res, ErrorReply(503, "too many event streams"));
    struct Stream {
      ConsoleEvents::Seen seen;
      bool greeted = false;
    };
    auto stream = std::make_shared<Stream>(Stream{events_->Now()});
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, stream](size_t, httplib::DataSink& sink) {
          std::string events;
          if (!stream->greeted) {
            stream->greeted = true;
            events = "retry: 2000\n: hello\n\n";
          } else if (!events_->Next(stream->seen, 15s, &events)) {
            sink.done();
            return true;
          }
          if (events.empty()) events = ": ping\n\n";
          return sink.write(events.data(), events.size());
        },
        [this](bool) { events_->Leave(); });
  });
  server.Post("/api/session", [this](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", guard_->SetCookie());
    Send(res, {200, R"({"ok":true})"});
  });
  for (const char* action :
       {"setting", "tick", "members", "command", "search", "login", "answer", "blacklist"}) {
    server.Post(std::string("/api/") + action,
                [this, action](const httplib::Request& req, httplib::Response& res) {
                  Send(res, api_->Change(action, req.body));
                });
  }
}

}  // namespace qunbot
