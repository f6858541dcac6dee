#include "net/http_session.h"

#include "net/curl_library.h"
#include "net/local_clock.h"
#include "net/text_helpers.h"

namespace qunbot {
namespace {

constexpr std::string_view kBlanks = " \t";
constexpr size_t kSpareCapacity = 64;  // after the body, for a parser that reads a little past it

std::string_view Trim(std::string_view s, std::string_view what = kBlanks) {
  const size_t first = s.find_first_not_of(what);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(what) - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool HasLineBreakOrZero(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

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
constexpr long kMaxIdleSeconds = 30;
// Why an exchange failed whose reused connection closed before the reply.
constexpr std::string_view kClosedBeforeReply = "Empty reply from server (not sent again)";

// Idle-time watch over the send and receive phases, and the count of attempts to send.
struct Watch {
  int sendMs;
  int receiveMs;
  int attempts = 0;
  bool transferring = false;
  curl_off_t lastUp = -1;
  curl_off_t lastDown = -1;
  std::uint32_t lastActivity = 0;
};

// Called when a connection is ready and the request is about to go out.
int OnRequestReady(void* data, char*, char*, int, int) {
  auto* watch = static_cast<Watch*>(data);
  if (++watch->attempts > 1) return CURL_PREREQFUNC_ABORT;  // never a second time (see below)
  watch->transferring = true;
  watch->lastActivity = TickCountMs();
  return CURL_PREREQFUNC_OK;
}

// Opens the sockets of new connections. libcurl sends a request again on a new connection when a
// reused one closed without a reply; once the request has gone out no new connection is opened,
// so the service never receives a request twice.
curl_socket_t OnOpenSocket(void* data, curlsocktype, curl_sockaddr* address) {
  if (static_cast<Watch*>(data)->attempts > 0) return CURL_SOCKET_BAD;
  return socket(address->family, address->socktype, address->protocol);
}

int OnProgress(void* data, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal,
               curl_off_t upNow) {
  auto* watch = static_cast<Watch*>(data);
  const std::uint32_t now = TickCountMs();
  if (!watch->transferring) return 0;  // still connecting: the connect time-out rules
  if (upNow != watch->lastUp || downNow != watch->lastDown) {
    watch->lastUp = upNow;
    watch->lastDown = downNow;
    watch->lastActivity = now;
    return 0;
  }
  const bool sending = upTotal > 0 && upNow < upTotal;
  const int limit = sending ? watch->sendMs : watch->receiveMs;
  if (limit > 0 && now - watch->lastActivity > static_cast<std::uint32_t>(limit)) return 1;
  return 0;
}

size_t OnBody(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

size_t OnHeader(char* data, size_t size, size_t count, void* lines) {
  auto* headers = static_cast<std::vector<std::string>*>(lines);
  const std::string_view line = Trim(std::string_view(data, size * count), "\r\n");
  if (line.substr(0, 5) == "HTTP/") {
    headers->clear();  // a new reply begins (after a 100 Continue, for example)
  } else if (!line.empty()) {
    headers->emplace_back(line);
  }
  return size * count;
}

}  // namespace

HttpSession::HttpSession() = default;

HttpSession::~HttpSession() {
  if (curl_ != nullptr) CurlLibrary()->easy_cleanup(static_cast<CURL*>(curl_));
}

bool HttpSession::IsCreated() const {
  if (curl_ == nullptr) {
    if (const CurlFunctions* api = CurlLibrary()) curl_ = api->easy_init();
  }
  return curl_ != nullptr;
}

std::string HttpSession::ResponseTextUtf8() const { return Utf8BytesToLocal(responseBody_); }

std::string HttpSession::ResponseText() const { return Utf8ToLocal(responseBody_); }

const std::string& HttpSession::ResponseBody() const { return responseBody_; }

int HttpSession::StatusCode() const { return status_; }

void HttpSession::SetProxy(std::string_view server) { proxy_ = server; }

void HttpSession::Open(std::string_view url) { Open("GET", url); }

void HttpSession::Open(std::string_view method, std::string_view url) {
  method_ = method.empty() ? "GET" : std::string(method);
  std::string full(url);
  if (!SameName(url.substr(0, 4), "http")) full = "http://" + full;
  lastUrl_ = std::move(full);
  requestHeaders_.clear();
  ClearReply();
}

void HttpSession::SetHeadersWithDefaults(std::string_view block) {
  std::string all(block);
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
    if (colon == std::string_view::npos) return SetRequestHeader({}, {});
    SetRequestHeader(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
  };
  if (block.find("\r\n") == std::string_view::npos) return setLine(block);
  while (!block.empty()) {
    const size_t end = block.find("\r\n");
    const std::string_view line = block.substr(0, end);
    if (!line.empty()) setLine(line);
    if (end == std::string_view::npos) break;
    block.remove_prefix(end + 2);
  }
}

void HttpSession::SetCookie(std::string_view cookies) { SetRequestHeader("Cookie", cookies); }

void HttpSession::SetRequestHeader(std::string_view name, std::string_view value) {
  if (!IsToken(name) || HasLineBreakOrZero(value)) return;
  for (auto& [oldName, oldValue] : requestHeaders_) {
    if (SameName(oldName, name)) {
      oldValue = value;
      return;
    }
  }
  requestHeaders_.emplace_back(name, value);
}

std::string HttpSession::GetResponseHeader(std::string_view name) const {
  for (const std::string& line : responseHeaders_) {
    const size_t colon = line.find(':');
    if (colon != std::string::npos && SameName(Trim(std::string_view(line).substr(0, colon)), name)) {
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
      cookie = line.substr(0, at) + line.substr(at + kSetCookie.size());
    }
    cookies += Trim(cookie);
    cookies += "; ";
  }
  if (cookies.size() >= 2) cookies.resize(cookies.size() - 2);
  return cookies;
}

std::string HttpSession::ExtractBetween(std::string_view text, std::string_view left,
                                        std::string_view right, int start, int maxLength,
                                        bool cutToMax, bool giveUpBeyondMax, int* innerPosition,
                                        int* innerLength) {
  if (innerPosition != nullptr) *innerPosition = 0;
  if (innerLength != nullptr) *innerLength = 0;
  const size_t from = start > 1 ? static_cast<size_t>(start - 1) : 0;
  if (from > text.size()) return {};
  size_t inner = text.find(left, from);
  if (inner == std::string_view::npos) return {};
  inner += left.size();
  if (innerPosition != nullptr) *innerPosition = static_cast<int>(inner + 1);
  const size_t end = text.find(right, inner);
  if (end == std::string_view::npos) return {};
  const size_t length = end - inner;
  if (innerLength != nullptr) *innerLength = static_cast<int>(length);
  const size_t limit = maxLength > 0 ? static_cast<size_t>(maxLength) : 0;
  if (giveUpBeyondMax && length > limit) return {};
  return std::string(text.substr(inner, cutToMax ? std::min(length, limit) : length));
}

// libcurl's reason without its " after 12 ms" timing, so the same failure reads the same each time.
std::string HttpSession::WithoutTimings(std::string reason) {
  for (size_t at = reason.find(" after "); at != std::string::npos; at = reason.find(" after ", at + 1)) {
    size_t end = at + 7;
    while (end < reason.size() && reason[end] >= '0' && reason[end] <= '9') ++end;
    if (end > at + 7 && reason.compare(end, 3, " ms") == 0) reason.erase(at, end + 3 - at);
  }
  return reason;
}

void HttpSession::ClearReply() {
  status_ = 0;
  errorText_.clear();
  responseBody_.clear();
  responseHeaders_.clear();
}

void HttpSession::Perform(const std::string* body) {
  ClearReply();
  if (lastUrl_.empty() || !IsToken(method_)) return;
  const CurlFunctions* api = CurlLibrary();
  if (api == nullptr || !IsCreated()) {
    errorText_ = api == nullptr ? CurlLoadError() : "curl_easy_init failed";
    return;
  }
  auto* curl = static_cast<CURL*>(curl_);
  api->easy_reset(curl);
  api->easy_setopt(curl, CURLOPT_URL, lastUrl_.c_str());
  api->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  api->easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  api->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  api->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  api->easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  api->easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caFile_.empty()) api->easy_setopt(curl, CURLOPT_CAINFO, caFile_.c_str());
  if (!proxy_.empty()) api->easy_setopt(curl, CURLOPT_PROXY, proxy_.c_str());
  if (!clientCertificate_.empty()) {
    api->easy_setopt(curl, CURLOPT_SSLCERT, clientCertificate_.c_str());
  }
  if (resolveMs_ > 0 && connectMs_ > 0) {
    api->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(resolveMs_) + static_cast<long>(connectMs_));
  }
  Watch watch{sendMs_, receiveMs_};
  api->easy_setopt(curl, CURLOPT_PREREQFUNCTION, OnRequestReady);
  api->easy_setopt(curl, CURLOPT_PREREQDATA, &watch);
  api->easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
  api->easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &watch);
  api->easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  api->easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  api->easy_setopt(curl, CURLOPT_XFERINFODATA, &watch);
  api->easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  api->easy_setopt(curl, CURLOPT_WRITEDATA, &responseBody_);
  std::vector<std::string> headerLines;
  api->easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  api->easy_setopt(curl, CURLOPT_HEADERDATA, &headerLines);
  char errorBuffer[CURL_ERROR_SIZE] = {};
  api->easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);

  // The method and body. POST-like methods always carry their body, even an empty one; the others
  // only a non-empty one, so GET and OPTIONS go out without a body.
  const bool bodyAlways = method_ == "POST" || method_ == "PUT" || method_ == "PATCH";
  const bool withBody = body != nullptr && (bodyAlways || !body->empty());
  if (withBody) {
    api->easy_setopt(curl, CURLOPT_POST, 1L);
    api->easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
    api->easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    if (method_ != "POST") api->easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method_.c_str());
  } else if (method_ == "HEAD") {
    api->easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else {
    api->easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    if (method_ != "GET") api->easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method_.c_str());
  }

  // The caller's headers, once each and unchanged. libcurl's own Accept, Content-Type and Expect
  // are suppressed unless the caller set them, so only the caller's headers decide.
  curl_slist* list = nullptr;
  auto add = [&list, api](const std::string& line) {
    if (curl_slist* grown = api->slist_append(list, line.c_str())) list = grown;
  };
  bool hasAccept = false, hasContentType = false, hasExpect = false;
  for (const auto& [name, value] : requestHeaders_) {
    hasAccept |= SameName(name, "Accept");
    hasContentType |= SameName(name, "Content-Type");
    hasExpect |= SameName(name, "Expect");
    add(value.empty() ? name + ";" : name + ": " + value);
  }
  if (!hasAccept) add("Accept:");
  if (!hasContentType) add("Content-Type:");
  if (!hasExpect) add("Expect:");
  api->easy_setopt(curl, CURLOPT_HTTPHEADER, list);

  // The shared cache only for the length of the transfer, so that nothing else of this handle
  // (its clean-up included) ever touches it.
  void* share = connections_ ? connections_->TryAcquire() : nullptr;
  if (share != nullptr) {
    api->easy_setopt(curl, CURLOPT_SHARE, share);
    api->easy_setopt(curl, CURLOPT_MAXAGE_CONN, kMaxIdleSeconds);
  }
  const CURLcode result = api->easy_perform(curl);
  if (share != nullptr) {
    api->easy_setopt(curl, CURLOPT_SHARE, nullptr);
    connections_->Release();
  }
  api->easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  api->easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  api->slist_free_all(list);
  if (result != CURLE_OK) {
    ClearReply();
    errorText_ =
        watch.attempts > 0 && result == CURLE_COULDNT_CONNECT
            ? std::string(kClosedBeforeReply)
            : WithoutTimings(errorBuffer[0] != '\0' ? errorBuffer : api->easy_strerror(result));
    return;
  }
  if (responseBody_.capacity() - responseBody_.size() < kSpareCapacity) {
    responseBody_.reserve(responseBody_.size() + kSpareCapacity);
  }
  long status = 0;
  api->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  status_ = static_cast<int>(status);
  responseHeaders_ = std::move(headerLines);
}

}  // namespace qunbot
