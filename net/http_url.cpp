/*
 * Checks and splits an http or https URL in stages: bytes, scheme, fragment removal, authority
 * versus target, host versus port, host characters, port digits, then the HttpUrl text fields. The
 * first failing stage ends it with its reason in *error, and *parts may by then already hold tls
 * and port.
 */
#include "net/http_url.h"

#include <cctype>

#include "net/text_helpers.h"

namespace qunbot {
namespace {

bool Fail(std::string* error, std::string reason) {
  *error = std::move(reason);
  return false;
}

}  // namespace

bool ParseHttpUrl(std::string_view url, HttpUrl* parts, std::string* error) {
  for (char c : url) {
    const auto b = static_cast<unsigned char>(c);
    // Any control byte, blank or DEL fails the whole URL before anything is split.
    if (b <= 0x20 || b == 0x7F) return Fail(error, "URL using bad/illegal format or missing URL");
  }
  const size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return Fail(error, "URL using bad/illegal format or missing URL");
  const std::string_view scheme = url.substr(0, schemeEnd);
  if (SameAsciiNoCase(scheme, "https")) {
    parts->tls = true;
  } else if (SameAsciiNoCase(scheme, "http")) {
    parts->tls = false;
  } else {
    return Fail(error, "Protocol \"" + std::string(scheme) + "\" not supported or disabled");
  }
  std::string_view rest = url.substr(schemeEnd + 3);
  rest = rest.substr(0, rest.find('#'));
  // The authority ends at the first '/' or '?': "h:8080?q=1" gives authority "h:8080" and target
  // "?q=1".
  const size_t authorityEnd = rest.find_first_of("/?");
  const std::string_view authority = rest.substr(0, authorityEnd);
  std::string_view target = authorityEnd == std::string_view::npos ? "" : rest.substr(authorityEnd);
  if (authority.find('@') != std::string_view::npos) {
    return Fail(error, "URL using bad/illegal format or missing URL");
  }

  std::string_view host = authority;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {  // [IPv6]
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return Fail(error, "URL using bad/illegal format or missing URL");
    host = authority.substr(1, close - 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && after.front() != ':') {
      return Fail(error, "URL using bad/illegal format or missing URL");
    }
    if (!after.empty()) port = after.substr(1);
  } else if (const size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return Fail(error, "No host part in the URL");
  // Bytes of 0x80 and above pass unchecked; only ASCII outside letters, digits and "-._:" fails.
  for (char c : host) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && std::string_view("-._:").find(c) == std::string_view::npos &&
        static_cast<unsigned char>(c) < 0x80) {
      return Fail(error, "URL using bad/illegal format or missing URL");
    }
  }
  parts->port = parts->tls ? 443 : 80;
  if (authority.size() > 0 && authority.back() == ':') port = "";
  if (!port.empty()) {
    int value = 0;
    for (char c : port) {
      // Testing value before each multiply keeps it from overflowing: "70000" leaves the loop as
      // 70000 and is refused just below, while "080" gives 80.
      if (c < '0' || c > '9' || value > 65535) return Fail(error, "Port number was not a decimal number between 0 and 65535");
      value = value * 10 + (c - '0');
    }
    if (value == 0 || value > 65535) return Fail(error, "Port number was not a decimal number between 0 and 65535");
    parts->port = value;
  }
  parts->host = std::string(host);
  // The Host header keeps the port as written, "080" included, and puts the brackets back around
  // an IPv6 host.
  parts->hostHeader = authority.front() == '[' ? "[" + parts->host + "]" : parts->host;
  if (!port.empty()) parts->hostHeader += ":" + std::string(port);
  if (target.empty()) {
    parts->target = "/";
  } else if (target.front() == '?') {
    parts->target = "/" + std::string(target);
  } else {
    parts->target = std::string(target);
  }
  return true;
}

}  // namespace qunbot
