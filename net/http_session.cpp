/*
 * Holds one request's settings (method, URL, headers, proxy, certificates, timeouts) and what the
 * last exchange left (status, header lines, body, error text). Open sets the method and URL and
 * clears the headers, so headers must be set after it. Send and SendBytes run Perform, which
 * parses the URL, builds an HTTP/1.1 request, and takes a waiting connection from the shared cache
 * or the session's single kept one, opening a new connection otherwise. It then writes the
 * request, reads the reply, and returns a reusable connection to the cache, or keeps it.
 */
#include "net/http_session.h"

#include "net/http_reply.h"
#include "net/http_url.h"
#include "net/local_clock.h"
#include "net/text_helpers.h"

namespace qunbot {
namespace {

constexpr std::string_view kBlanks = " \t";

// Returns empty when every character is in `what`; for example, " a b\t" becomes "a b".
std::string_view Trim(std::string_view s, std::string_view what = kBlanks) {
  const size_t first = s.find_first_not_of(what);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(what) - first + 1);
}

bool HasLineBreakOrZero(std::string_view s) {
  // The explicit length 3 keeps the '\0' in the set; a value with CR or LF would end its header
  // line early.
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Rejects an empty string, controls, space, non-ASCII bytes and separators; used for both header
// names and the method.
bool IsToken(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b >= 0x7F || std::string_view("()<>@,;:\\\"/[]?={}").find(c) !=
                                      std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// Connections idle for longer are not reused: the server may be closing them.
constexpr auto kMaxIdle = std::chrono::seconds(30);
// Why an exchange failed whose reused connection closed before the reply.
constexpr std::string_view kClosedBeforeReply = "Empty reply from server (not sent again)";
// The connection phase's limit when the caller set none.
constexpr std::chrono::milliseconds kDefaultConnectLimit(300000);

}  // namespace

HttpSession::HttpSession() = default;

HttpSession::~HttpSession() = default;

std::string HttpSession::ResponseTextUtf8() const { return Utf8BytesToLocal(responseBody_); }

std::string HttpSession::ResponseText() const { return Utf8ToLocal(responseBody_); }

const std::string& HttpSession::ResponseBody() const { return responseBody_; }

int HttpSession::StatusCode() const { return status_; }

void HttpSession::SetProxy(std::string_view server) { proxy_ = server; }

void HttpSession::Open(std::string_view url) { Open("GET", url); }

void HttpSession::Open(std::string_view method, std::string_view url) {
  method_ = method.empty() ? "GET" : std::string(method);
  std::string full(url);
  if (!SameAsciiNoCase(url.substr(0, 4), "http")) full = "http://" + full;
  lastUrl_ = std::move(full);
  requestHeaders_.clear();
  ClearReply();
}

void HttpSession::SetHeadersWithDefaults(std::string_view block) {
  std::string all(block);
  // This is a case-sensitive substring search over the whole block, values included.
  auto has = [&all](std::string_view name) { return all.find(name) != std::string::npos; };
  if (all.empty()) {
    all = "Accept: */*";
  } else if (!has("Accept:")) {
    all += "\r\nAccept: */*";
  }
  if (!has("Referer:")) all += "\r\nReferer: " + lastUrl_;
  if (!has("Accept-Language:")) all += "\r\nAccept-Language: zh-cn";
  if (!has("User-Agent:")) {
    all += "\r\nUser-Agent: Mozilla/5.0 (Windows NT 10.0) AppleWebKit/537.36 (KHTML, like Gecko) "
           "Chrome/51.0.2704.63 Safari/537.36";
  }
  if (!has("Content-Type:")) all += "\r\nContent-Type: application/x-www-form-urlencoded";
  SetHeaders(all);
}

void HttpSession::SetHeaders(std::string_view block) {
  auto setLine = [this](std::string_view line) {
    const size_t colon = line.find(':');
    // A line with no colon gives an empty name, which SetRequestHeader drops.
    if (colon == std::string_view::npos) return SetRequestHeader({}, {});
    SetRequestHeader(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
  };
  if (block.find("\r\n") == std::string_view::npos) return setLine(block);
  while (!block.empty()) {
    const size_t end = block.find("\r\n");
    const std::string_view line = block.substr(0, end);
    // Empty lines are skipped; a last piece with no trailing CRLF is still set.
    if (!line.empty()) setLine(line);
    if (end == std::string_view::npos) break;
    block.remove_prefix(end + 2);
  }
}

void HttpSession::SetCookie(std::string_view cookies) { SetRequestHeader("Cookie", cookies); }

void HttpSession::SetRequestHeader(std::string_view name, std::string_view value) {
  // An invalid name or a value with a line break is dropped silently.
  if (!IsToken(name) || HasLineBreakOrZero(value)) return;
  // A case-insensitive match replaces the value in place, keeping the first spelling and position
  // of the name.
  for (auto& [oldName, oldValue] : requestHeaders_) {
    if (SameAsciiNoCase(oldName, name)) {
      oldValue = value;
      return;
    }
  }
  requestHeaders_.emplace_back(name, value);
}

std::string HttpSession::GetResponseHeader(std::string_view name) const {
  for (const std::string& line : responseHeaders_) {
    const size_t colon = line.find(':');
    // Only the first matching line counts; "" both when the header is absent and when its value is
    // empty.
    if (colon != std::string::npos && SameAsciiNoCase(Trim(std::string_view(line).substr(0, colon)), name)) {
      return std::string(Trim(std::string_view(line).substr(colon + 1)));
    }
  }
  return {};
}

std::string HttpSession::GetAllResponseHeaders() const {
  std::string all;
  for (const std::string& line : responseHeaders_) all += line + "\r\n";
  return all;
}

void HttpSession::Send(std::string_view body) {
  const std::string utf8 = LocalToUtf8(body);
  Perform(&utf8);
}

void HttpSession::SendBytes(std::string_view body) {
  const std::string bytes(body);
  Perform(&bytes);
}

void HttpSession::SendBytes() { Perform(nullptr); }

void HttpSession::SetTimeouts(int resolveMs, int connectMs, int sendMs, int receiveMs) {
  resolveMs_ = resolveMs;
  connectMs_ = connectMs;
  sendMs_ = sendMs;
  receiveMs_ = receiveMs;
}

void HttpSession::SetClientCertificate(std::string_view certificateFile) {
  clientCertificate_ = certificateFile;
}

void HttpSession::SetCaFile(std::string_view caFile) { caFile_ = caFile; }

void HttpSession::UseConnections(std::shared_ptr<HttpConnections> connections) {
  connections_ = std::move(connections);
}

std::string HttpSession::GetCookies() const {
  static constexpr std::string_view kSetCookie = "Set-Cookie:";
  std::string cookies;
  for (const std::string& line : responseHeaders_) {
    const size_t at = line.find(kSetCookie);
    if (at == std::string::npos) continue;
    std::string cookie;
    if (line.find(';') != std::string::npos) {
      cookie = TextBetween(line, kSetCookie, ";");
    } else {
      // Without ';', the tag is cut out of the line, so "Set-Cookie: a=1" gives " a=1", trimmed to
      // "a=1".
      cookie = line.substr(0, at) + line.substr(at + kSetCookie.size());
    }
    cookies += Trim(cookie);
    cookies += "; ";
  }
  // Drops the final "; ", giving for example "a=1; b=2".
  if (cookies.size() >= 2) cookies.resize(cookies.size() - 2);
  return cookies;
}

std::string HttpSession::ExtractBetween(std::string_view text, std::string_view left,
                                        std::string_view right, int start, int maxLength,
                                        bool cutToMax, bool giveUpBeyondMax, int* innerPosition,
                                        int* innerLength) {
  if (innerPosition != nullptr) *innerPosition = 0;
  if (innerLength != nullptr) *innerLength = 0;
  // `start` is 1-based; 0 and 1 both search from the beginning.
  const size_t from = start > 1 ? static_cast<size_t>(start - 1) : 0;
  if (from > text.size()) return {};
  size_t inner = text.find(left, from);
  if (inner == std::string_view::npos) return {};
  inner += left.size();
  // Positions are reported 1-based, and this one is set even when `right` is then not found.
  if (innerPosition != nullptr) *innerPosition = static_cast<int>(inner + 1);
  const size_t end = text.find(right, inner);
  if (end == std::string_view::npos) return {};
  const size_t length = end - inner;
  if (innerLength != nullptr) *innerLength = static_cast<int>(length);
  // A maxLength of 0 or less means a limit of 0. For text "a[xyz]b" with "[" and "]", start 1 and
  // maxLength 2: inner is 2, innerPosition 3, length 3; cutToMax returns "xy", and giveUpBeyondMax
  // returns "".
  const size_t limit = maxLength > 0 ? static_cast<size_t>(maxLength) : 0;
  if (giveUpBeyondMax && length > limit) return {};
  return std::string(text.substr(inner, cutToMax ? std::min(length, limit) : length));
}

void HttpSession::ClearReply() {
  status_ = 0;
  errorText_.clear();
  responseBody_.clear();
  responseHeaders_.clear();
}

void HttpSession::Perform(const std::string* body) {
  // Cleared first, so a failure leaves status 0 and the reason, if any, in errorText_.
  ClearReply();
  // A missing URL or an invalid method returns with no error text.
  if (lastUrl_.empty() || !IsToken(method_)) return;
  HttpUrl url;
  if (!ParseHttpUrl(lastUrl_, &url, &errorText_)) return;
  HttpEndpoint endpoint;
  endpoint.tls = url.tls;
  endpoint.host = url.host;
  endpoint.port = url.port;
  endpoint.proxy = proxy_;
  // The CA file and client certificate apply only to TLS, so they stay out of plain HTTP keys.
  if (url.tls) {
    endpoint.caFile = caFile_;
    endpoint.clientCertificate = clientCertificate_;
  }
  const std::string key = endpoint.Key();

  // The request: the caller's headers once each and unchanged, after Host (unless the caller set
  // it) and before Content-Length (unless the caller set it). POST-like methods always carry
  // their body, even an empty one; the others only a non-empty one, so GET and OPTIONS go out
  // without a body.
  const bool bodyAlways = method_ == "POST" || method_ == "PUT" || method_ == "PATCH";
  const bool withBody = body != nullptr && (bodyAlways || !body->empty());
  const bool viaProxy = !proxy_.empty() && !url.tls;  // https goes through a tunnel
  std::string request = method_ + ' ' + (viaProxy ? "http://" + url.hostHeader : std::string()) + url.target +
                        " HTTP/1.1\r\n";
  bool hasHost = false, hasLength = false;
  for (const auto& [name, value] : requestHeaders_) {
    hasHost |= SameAsciiNoCase(name, "Host");
    hasLength |= SameAsciiNoCase(name, "Content-Length");
  }
  if (!hasHost) request += "Host: " + url.hostHeader + "\r\n";
  for (const auto& [name, value] : requestHeaders_) {
    request += name;
    // An empty value is written as "Name:" with no space.
    request += value.empty() ? ":" : ": ";
    request += value;
    request += "\r\n";
  }
  // A caller's Content-Length goes out unchanged instead of the computed one.
  if (withBody && !hasLength) request += "Content-Length: " + std::to_string(body->size()) + "\r\n";
  request += "\r\n";
  if (withBody) request += *body;

  // A connection: a waiting one to the same endpoint, else a new one.
  std::unique_ptr<HttpConnection> connection;
  // Without a shared cache, only the session's own kept connection can be reused, and only for the
  // same key, within 30 s, and while StillOpen.
  if (connections_) {
    connection = connections_->Take(key);
  } else if (ownConnection_ && ownKey_ == key && std::chrono::steady_clock::now() - ownSince_ <= kMaxIdle &&
             ownConnection_->StillOpen()) {
    connection = std::move(ownConnection_);
  }
  // A kept connection that was not taken is closed here.
  ownConnection_.reset();
  const bool reused = connection != nullptr;
  if (!connection) {
    // Resolve plus connect when both are positive, e.g. 5000 + 10000 gives a 15 s deadline;
    // otherwise 300 s.
    const std::chrono::milliseconds limit =
        resolveMs_ > 0 && connectMs_ > 0
            ? std::chrono::milliseconds(static_cast<long long>(resolveMs_) + connectMs_)
            : kDefaultConnectLimit;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const TlsSessionPtr resume = connections_ ? connections_->Session(key) : ownSession_;
    connection = HttpConnection::Open(endpoint, deadline, resume, &errorText_);
    if (!connection) return;
  }

  HttpReply reply;
  if (!connection->WriteAll(request, sendMs_, &errorText_)) {
    // A send failure on a reused connection is reported as kClosedBeforeReply; the request is not
    // retried here.
    if (reused && errorText_.rfind("Send failure", 0) == 0) errorText_ = kClosedBeforeReply;
    return;
  }
  if (!ReadHttpReply(*connection, method_ == "HEAD", receiveMs_, &reply, &errorText_)) {
    // The message changes only when nothing at all arrived; once bytes came, the parser's reason
    // stands.
    const bool cut = errorText_ == "Empty reply from server" || errorText_.rfind("Recv failure", 0) == 0;
    if (reused && !reply.anyBytes && cut) errorText_ = kClosedBeforeReply;
    return;
  }
  status_ = reply.status;
  responseHeaders_ = std::move(reply.headerLines);
  responseBody_ = std::move(reply.body);
  // A connection that cannot carry another request is closed when `connection` goes out of scope.
  if (!reply.reusable) return;
  // NewSession yields the session only once; a later null leaves the kept session in place.
  TlsSessionPtr session = connection->NewSession();
  if (connections_) {
    connections_->KeepSession(key, std::move(session));
    connections_->GiveBack(key, std::move(connection));
  } else {
    if (session) ownSession_ = std::move(session);
    ownConnection_ = std::move(connection);
    ownKey_ = key;
    // Read by the 30 s idle check before the next exchange reuses the connection.
    ownSince_ = std::chrono::steady_clock::now();
  }
}

}  // namespace qunbot
