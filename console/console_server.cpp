/*
 * Wires the console together. Bind makes the token, the event hub, the API and the route table,
 * then the HTTP server, and only once the port is known does it build the RequestGuard and let
 * model changes wake the server. Each request head goes to Admit, which asks the guard and answers
 * the page files itself. The rest reaches Handle, which looks the path up in routes_ again and
 * runs its handler. Stop undoes this in order: it marks stopping, ends the streams, stops the
 * server, and drops the wake before freeing the server.
 */
#include "console/console_server.h"

#include <arpa/inet.h>

#include "console/console_api.h"
#include "console/console_events.h"
#include "console/console_metrics.h"
#include "console/console_token.h"
#include "console/daily_api.h"
#include "console/export_api.h"
#include "console/statistics_api.h"
#include "console/page_assets.h"
#include "robot/robot.h"

namespace qunbot {
namespace {

HttpAnswer Reply(const ApiReply& reply) {
  HttpAnswer answer;
  answer.status = reply.status;
  answer.body = reply.body;
  answer.contentType = reply.contentType;
  return answer;
}

// These headers are added to every answer. img-src allows blob: beside 'self', and connect-src
// 'self' keeps the page's fetches and event stream on this origin.
std::vector<std::pair<std::string, std::string>> SecurityHeaders() {
  return {
      {"Content-Security-Policy",
       "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' blob:; "
       "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
      {"X-Content-Type-Options", "nosniff"},
      {"X-Frame-Options", "DENY"},
      {"Referrer-Policy", "no-referrer"},
      {"Cache-Control", "no-store"},
  };
}

// An IPv4 address in any form the C library reads ("127.1" included); false for anything else.
bool ReadIpv4(const std::string& address, in_addr* v4) {
  // inet_aton also reads short and plain numeric forms: "127.1" and "2130706433" both give
  // 127.0.0.1. It returns 0 on failure.
  return inet_aton(address.c_str(), v4) != 0;
}

}  // namespace

bool IsLoopbackAddress(const std::string& address) {
  if (address == "localhost") return true;
  in_addr v4{};
  // In host order the first octet is the top byte, so any 127.x.y.z is loopback. IPv6 is tried
  // only when IPv4 fails, and there only ::1 counts.
  if (ReadIpv4(address, &v4)) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, address.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::string BindAddress(const std::string& address) {
  if (address == "localhost" || address.empty()) return "127.0.0.1";
  in_addr v4{};
  if (address.find(':') == std::string::npos && ReadIpv4(address, &v4)) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &v4, text, sizeof text);
    return text;
  }
  return address;
}

ConsoleServer::ConsoleServer(Robot& robot, ConsoleOptions options)
    : robot_(robot), options_(std::move(options)) {
  options_.listen = BindAddress(options_.listen);
}

ConsoleServer::~ConsoleServer() { Stop(); }

bool ConsoleServer::LoopbackOnly() const { return IsLoopbackAddress(options_.listen); }

std::string ConsoleServer::Url() const {
  std::string host = options_.listen;
  if (host == "0.0.0.0" || host == "::" || host.empty()) host = "127.0.0.1";
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return "http://" + host + ":" + std::to_string(port_) + "/#token=" + options_.token;
}

bool ConsoleServer::Start(std::string* error) {
  if (!Bind(error)) return false;
  Serve();
  return true;
}

void ConsoleServer::Serve() {
  if (server_) server_->Serve();
}

bool ConsoleServer::Bind(std::string* error) {
  // A token is made only when none was given. An empty result means the random source failed, and
  // nothing is bound.
  if (options_.token.empty()) options_.token = NewConsoleToken();
  if (options_.token.empty()) {
    *error = "no random token could be made";
    return false;
  }
  events_ = std::make_unique<ConsoleEvents>(robot_.Model(), kMaxStreams);
  api_ = std::make_unique<ConsoleApi>(robot_, *events_);
  // The routes are made before the server, because Admit and Handle read routes_ from its threads.
  MakeRoutes();
  server_ = std::make_unique<HttpServer>(
      [this](const HttpRequest& head) { return Admit(head); },
      [this](const HttpRequest& request) { return Handle(request); }, SecurityHeaders());
  port_ = server_->Bind(options_.listen, options_.port, error);
  if (port_ <= 0) {
    server_.reset();
    port_ = 0;
    return false;
  }
  // The guard needs the port actually bound, which with port 0 is known only now.
  guard_ = std::make_unique<RequestGuard>(options_.token, port_, options_.listen, LoopbackOnly());
  // The wake holds a raw server pointer. Stop clears it before resetting server_, so no later
  // model change calls into a freed server.
  events_->SetWake([server = server_.get()] { server->Wake(); });
  return true;
}

void ConsoleServer::Stop() {
  if (!server_) return;
  // stopping_ lets a waiting chart end early. events_->Stop makes every Take return false and
  // wakes the server, so the streams close before server_->Stop waits for the handlers.
  stopping_ = true;
  events_->Stop();
  server_->Stop();
  events_->SetWake(nullptr);
  server_.reset();
}

std::optional<HttpAnswer> ConsoleServer::Admit(const HttpRequest& head) const {
  const RequestFacts facts{head.method,
                           head.path,
                           head.Header("host"),
                           head.Header("origin"),
                           head.Header("sec-fetch-site"),
                           head.Header("authorization"),
                           head.Header("x-qunbot-console")};
  const auto route = routes_.find(head.path);
  const Access access = route == routes_.end() ? Access::kUnknown : route->second.access;
  const Verdict verdict = guard_->Check(facts, access);
  if (!verdict.Allowed()) {
    HttpAnswer refusal = HttpServer::Refusal(verdict.status, verdict.error);
    // A 405 lists, in its Allow header, the methods that the route's access admits.
    if (verdict.status == 405)
      refusal.headers.emplace_back("Allow", access == Access::kChange         ? "POST"
                                            : access == Access::kReadOrChange ? "GET, HEAD, POST"
                                                                              : "GET, HEAD");
    return refusal;
  }
  // Page files are answered here from the head alone, without a handler. /favicon.ico has no asset
  // and gets an empty 204.
  if (access != Access::kPage) return std::nullopt;  // the token holds: on to a handler
  HttpAnswer page;
  if (const PageAsset* asset = FindPageAsset(head.path)) {
    page.body = std::string(asset->bytes);
    page.contentType = std::string(asset->contentType);
  } else {
    page.status = 204;  // /favicon.ico
  }
  return page;
}

HttpAnswer ConsoleServer::Handle(const HttpRequest& request) const {
  const auto route = routes_.find(request.path);
  // Page routes carry no handler, so a page path that reaches this point gets 404 too.
  if (route == routes_.end() || !route->second.handle) return HttpServer::Refusal(404, "not found");
  return route->second.handle(request);
}

HttpAnswer ConsoleServer::EventStream() const {
  // Enter counts the stream against kMaxStreams. The matching Leave runs only in streamClosed, so
  // a stream refused here is never counted.
  if (!events_->Enter()) return HttpServer::Refusal(503, "too many event streams");
  struct Stream {
    ConsoleEvents::Seen seen;
    bool greeted = false;
  };
  // A stream starts from Now, so it is told only of changes made after it opened. The shared state
  // keeps its Seen across every call of the stream callback.
  auto stream = std::make_shared<Stream>(Stream{events_->Now()});
  HttpAnswer answer;
  answer.contentType = "text/event-stream";
  answer.stream = [events = events_.get(), stream](bool tick, std::string* out) {
    // The first call sends a 2000 ms reconnect delay and a comment line, ahead of any events.
    if (!stream->greeted) {
      stream->greeted = true;
      *out = "retry: 2000\n: hello\n\n";
    }
    if (!events->Take(stream->seen, out)) return false;
    // On a tick with nothing to tell, a comment line is sent so the connection does not sit
    // silent. Returning false ends the stream.
    if (out->empty() && tick) *out = ": ping\n\n";
    return true;
  };
  answer.streamClosed = [events = events_.get()] { events->Leave(); };
  return answer;
}

void ConsoleServer::MakeRoutes() {
  for (const char* page :
       {"/", "/console.css", "/console.js", "/daily.js", "/statistics.js", "/favicon.ico"})
    routes_[page] = {Access::kPage, nullptr};
  routes_["/api/state"] = {Access::kRead,
                           [this](const HttpRequest&) { return Reply(api_->State()); }};
  routes_["/api/log"] = {
      Access::kRead, [this](const HttpRequest& r) { return Reply(api_->Log(r.Query("since"))); }};
  routes_["/api/removals"] = {
      Access::kRead, [this](const HttpRequest& r) { return Reply(api_->Removals(r.Query("limit"))); }};
  routes_["/api/qr"] = {Access::kRead,
                        [this](const HttpRequest&) { return Reply(api_->QrPicture()); }};
  routes_["/api/chart"] = {
      Access::kRead, [this](const HttpRequest& r) {
        // A chart waits for the robot's worker: one at a time, so the handlers
        // stay free for everything else.
        if (charting_.exchange(true)) return HttpServer::Refusal(503, "a chart is being counted");
        HttpAnswer chart = Reply(api_->Chart(r.Query("group"), stopping_, options_.chartTimeoutMs));
        charting_ = false;
        return chart;
      }};
  routes_["/api/statistics-chart"] = {Access::kRead, [this](const HttpRequest& r) { return Reply(StatisticsChartReply(robot_, r.Query("group"), stopping_, options_.chartTimeoutMs)); }};
  routes_["/api/export"] = {Access::kRead, [this](const HttpRequest& r) { return ExportAnswer(robot_, r, stopping_, options_.chartTimeoutMs); }};
  routes_["/api/events"] = {Access::kRead, [this](const HttpRequest&) { return EventStream(); }};
  routes_["/metrics"] = {Access::kRead, [this](const HttpRequest&) {
                           HttpAnswer answer;
                           answer.body = MetricsText(robot_);
                           answer.contentType = std::string(kMetricsContentType);
                           return answer;
                         }};
  // Each change action gets its own path. action points to a string literal, so the captured
  // pointer stays valid.
  for (const char* action :
       {"setting", "tick", "members", "command", "search", "login", "answer", "blacklist"}) {
    routes_[std::string("/api/") + action] = {
        Access::kChange,
        [this, action](const HttpRequest& r) { return Reply(api_->Change(action, r.body)); }};
  }
  // Daily routes accept reads and changes alike, and pass the method and body on to their own
  // answer function.
  for (DailyRoute& route : DailyRoutes(robot_))
    routes_[route.path] = {Access::kReadOrChange, [answer = std::move(route.answer)](const HttpRequest& r) { return Reply(answer(r.method, r.body)); }};
}

}  // namespace qunbot
