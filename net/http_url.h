// The parts of an http or https URL that a request needs.
//
// Plain data; any thread.
#ifndef QUNBOT_NET_HTTP_URL_H_
#define QUNBOT_NET_HTTP_URL_H_

#include <string>
#include <string_view>

namespace qunbot {

struct HttpUrl {
  bool tls = false;        // https
  std::string host;        // as written, without the brackets of an IPv6 literal
  int port = 0;            // the URL's port, else 80 or 443
  std::string hostHeader;  // host, and ":port" when the URL names one ("[::1]:8080")
  std::string target;      // path and query ("/" when the URL has none); never a fragment
};

// Splits "scheme://host[:port][/path][?query][#fragment]" (scheme in any case). False, with the
// reason in *error (libcurl's words, never the path or query), for another scheme, a missing or
// malformed host or port, user information, or a control character or blank anywhere.
bool ParseHttpUrl(std::string_view url, HttpUrl* parts, std::string* error);

}  // namespace qunbot

#endif  // QUNBOT_NET_HTTP_URL_H_
