// One HTTP(S) request object, the system's only way to speak HTTP.
//
// A client operation creates an HttpSession, runs one exchange (Open, headers, cookie, Send or
// SendBytes, then the reply reads) and destroys it; a second exchange starts again with Open.
// Requests are synchronous: Send blocks the calling thread until the whole reply has arrived or a
// time-out or transport error ends it. An HttpSession belongs to the thread that uses it; it has
// no locks and keeps nothing from one exchange to the next but its connection (no cookie engine,
// no redirects followed, no content decoding). Sessions share open connections and TLS sessions
// only through an HttpConnections cache that their owner hands them (UseConnections); the bytes
// of a request are the same either way. A request is sent once: when a reused connection closes
// before any reply, the exchange fails ("Empty reply from server (not sent again)") rather than
// sending the request again. Server certificates are always verified, against the system store or
// the CA file given with SetCaFile. The transport is our own (net/http_connection.h) over
// OpenSSL, loaded by the first HTTPS exchange; replies are read with Boost.Beast's parser.
//
// Texts are local text (GB18030) unless a name says UTF-8 or bytes. Nothing throws: every
// failure (refused connection, time-out, bad certificate, invalid header) leaves the reply empty,
// so the reads return "", empty bytes or 0. HTTP status codes are not judged: an error status with
// a body is returned like any other reply.
//
// The four time-outs (milliseconds, 30000 each by default): resolve + connect bound the connection
// phase, name lookup, proxy tunnel and TLS handshake included (0 or less in either leaves 300 s);
// send bounds each stall while the request is going out, and receive each stall while the reply
// is awaited or arriving (0 or less means no limit). A slow but steady reply is never cut.
// Requests speak HTTP/1.1 and only http or https.
#ifndef QUNBOT_NET_HTTP_SESSION_H_
#define QUNBOT_NET_HTTP_SESSION_H_

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/http_connection.h"
#include "net/http_connections.h"

namespace qunbot {

class HttpSession {
 public:
  HttpSession();
  ~HttpSession();
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;

  // The reply body read as UTF-8 and converted to local text (cut at a zero byte); "" without one.
  std::string ResponseTextUtf8() const;
  // The reply body decoded as text and converted to local text; "" without one.
  std::string ResponseText() const;
  // The reply body, raw bytes (with 64 bytes of spare capacity, so a parser may read it in place).
  const std::string& ResponseBody() const;
  // The reply's status code; 0 when there was no reply.
  int StatusCode() const;
  // Why the last exchange got no reply, in the words libcurl used, without timings ("Could not resolve
  // host: …", "Failed to connect to … port 443: Connection refused", "SSL certificate problem:
  // …"); "" when a reply arrived (whatever its status) or nothing was sent. Never holds the URL's
  // path or query.
  const std::string& ErrorText() const { return errorText_; }

  // Uses the named proxy ("host:port") for the following requests.
  void SetProxy(std::string_view server);
  // Opens a request. The method defaults to "GET"; a URL that does not begin with "http" (in any
  // case) gets "http://" in front. Forgets the previous request's headers and reply.
  void Open(std::string_view url);
  void Open(std::string_view method, std::string_view url);
  // The URL of the last Open after the scheme default; "" before the first Open.
  const std::string& LastUrl() const { return lastUrl_; }

  // Completes a CR LF separated header block with the defaults Accept, Referer (LastUrl),
  // Accept-Language, User-Agent and Content-Type, each unless the block names it, then applies it.
  void SetHeadersWithDefaults(std::string_view block);
  // Applies a header block: each non-empty line "name: value" (blanks trimmed, split at the first
  // colon) is set with SetRequestHeader.
  void SetHeaders(std::string_view block);
  // Sets the request header Cookie to the text, unchanged.
  void SetCookie(std::string_view cookies);
  // Sets one request header, replacing an earlier one of the same name (names compare without
  // regard to case). Sent once, unchanged, even Host, Connection, Cookie and Content-Length. An
  // empty name, or a name or value holding a line break, is invalid and ignored.
  void SetRequestHeader(std::string_view name, std::string_view value);

  // The request headers set since the last Open, in the order first set.
  const std::vector<std::pair<std::string, std::string>>& RequestHeaders() const {
    return requestHeaders_;
  }

  // Reply headers of the last reply only. GetResponseHeader: the first header of that name
  // (without regard to case), "" when absent. GetAllResponseHeaders: every header line as
  // "name: value" followed by CR LF, in reply order, without the status line.
  std::string GetResponseHeader(std::string_view name) const;
  std::string GetAllResponseHeaders() const;

  // Sends the request with a text body (sent as UTF-8; an omitted body is the empty text).
  void Send(std::string_view body = {});
  // Sends the request with a byte body, unchanged; without an argument, with no body at all.
  void SendBytes(std::string_view body);
  void SendBytes();

  // The four time-outs in milliseconds: resolve, connect, send, receive.
  void SetTimeouts(int resolveMs, int connectMs, int sendMs, int receiveMs);
  // A client certificate file (PEM) for the following requests.
  void SetClientCertificate(std::string_view certificateFile);
  // The CA bundle used to verify servers; "" means the system store.
  void SetCaFile(std::string_view caFile);
  // The following exchanges draw on this cache of connections (null: connections of their own).
  void UseConnections(std::shared_ptr<HttpConnections> connections);

  // The cookies set by the last reply as "name=value" pairs joined by "; ", in reply order,
  // attributes dropped; "" when the reply set none.
  std::string GetCookies() const;

  // General text extraction that does not touch the request. Finds `left` in `text` (from the
  // 1-based `start`, or from the beginning when start < 1), then `right` after it. Gives "" when
  // either is missing. `*innerPosition` (1-based) and `*innerLength` receive the inner text's place
  // (0 and 0 when not found). With giveUpBeyondMax an inner text longer than maxLength gives "";
  // with cutToMax it is cut to maxLength.
  static std::string ExtractBetween(std::string_view text, std::string_view left,
                                    std::string_view right, int start = 0, int maxLength = 0,
                                    bool cutToMax = false, bool giveUpBeyondMax = false,
                                    int* innerPosition = nullptr, int* innerLength = nullptr);

 private:
  void Perform(const std::string* body);
  void ClearReply();

  std::string method_ = "GET";
  std::string lastUrl_;
  std::vector<std::pair<std::string, std::string>> requestHeaders_;
  std::string proxy_;
  std::string clientCertificate_;
  std::string caFile_;
  std::shared_ptr<HttpConnections> connections_;
  // Without a cache, the session's own connection from its last exchange (with its endpoint's key
  // and when it went idle) and TLS session.
  std::unique_ptr<HttpConnection> ownConnection_;
  std::string ownKey_;
  std::chrono::steady_clock::time_point ownSince_;
  TlsSessionPtr ownSession_;
  int resolveMs_ = 30000;
  int connectMs_ = 30000;
  int sendMs_ = 30000;
  int receiveMs_ = 30000;

  int status_ = 0;
  std::string errorText_;
  std::string responseBody_;
  std::vector<std::string> responseHeaders_;  // raw lines of the last reply, no status line
};

}  // namespace qunbot

#endif  // QUNBOT_NET_HTTP_SESSION_H_
