/*
 * Checks each console request in a fixed order. The Host header is matched against the console's
 * port and allowed names, then Origin and Sec-Fetch-Site are checked, then the path's access and
 * method, then the bearer token and, for changes, the action header. The first failed check gives
 * the refusal, so an unknown path answers 404 only to requests that have already passed the origin
 * checks.
 */
#include "console/request_guard.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

#include "console/console_token.h"
#include "net/text_helpers.h"

namespace qunbot {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return lower;
}


}  // namespace

RequestGuard::RequestGuard(std::string token, int port, std::string listen, bool loopbackOnly)
    : token_(std::move(token)), port_(port), listen_(Lower(listen)), loopbackOnly_(loopbackOnly) {}

bool RequestGuard::HostAllowed(std::string_view host) const {
  // Split "name:port" or "[v6]:port"; browsers leave out the default port 80.
  if (host.empty()) return false;
  std::string name;
  // The port is 80 when the host names none.
  std::string_view port = "80";
  if (host.front() == '[') {
    const size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    // "[::1]:8080" gives the name "::1" and the port "8080"; "[::1]" keeps the default port 80.
    name = host.substr(1, close - 1);
    if (close + 1 < host.size()) {
      if (host[close + 1] != ':') return false;
      port = host.substr(close + 2);
    }
  } else {
    // The last colon splits "localhost:8080"; without a colon, substr(0, npos) keeps the whole
    // host as the name.
    const size_t colon = host.rfind(':');
    name = host.substr(0, colon);
    if (colon != std::string_view::npos) port = host.substr(colon + 1);
  }
  // The ports are compared as text, so "08080" does not match port 8080.
  if (port != std::to_string(port_)) return false;
  name = Lower(name);
  in_addr v4{};
  in6_addr v6{};
  const bool isV4 = inet_pton(AF_INET, name.c_str(), &v4) == 1;
  const bool isV6 = host.front() == '[' && inet_pton(AF_INET6, name.c_str(), &v6) == 1;
  if (host.front() == '[' && !isV6) return false;
  if (name == "localhost") return true;
  if (loopbackOnly_) {
    const bool loopbackV4 = isV4 && (ntohl(v4.s_addr) >> 24) == 127;
    return loopbackV4 || (isV6 && IN6_IS_ADDR_LOOPBACK(&v6));
  }
  // Reachable from other machines: an address literal cannot be rebound; a name only when it is
  // the one the operator gave.
  return isV4 || isV6 || name == listen_;
}

Verdict RequestGuard::Check(const RequestFacts& request, Access access) const {
  if (!HostAllowed(request.host)) return {403, "host not allowed"};
  if (!request.origin.empty() && Lower(request.origin) != "http://" + Lower(request.host)) {
    return {403, "origin not allowed"};
  }
  const std::string site = Lower(request.secFetchSite);
  if (!site.empty() && site != "same-origin" && site != "none") return {403, "cross-site request"};
  if (access == Access::kUnknown) return {404, "not found"};
  const bool get = request.method == "GET" || request.method == "HEAD";
  // HEAD counts as a read, the same as GET.
  if (access == Access::kReadOrChange) access = get ? Access::kRead : Access::kChange;
  if (access == Access::kChange ? request.method != "POST" : !get)
    return {405, "method not allowed"};
  if (access == Access::kPage) return {};
  const std::string_view authorization = TrimBlanks(request.authorization);
  // The scheme is matched without regard to case; "Bearer " with nothing after it counts as a
  // missing token.
  const bool bearer = authorization.size() > 7 && Lower(authorization.substr(0, 7)) == "bearer ";
  const std::string_view token = bearer ? TrimBlanks(authorization.substr(7)) : std::string_view();
  if (token.empty()) return {401, "token missing"};
  if (!SameToken(token, token_)) return {401, "wrong token"};
  if (access == Access::kChange && TrimBlanks(request.action) != "1") {
    return {403, std::string(kActionHeader) + " header missing"};
  }
  return {};
}

}  // namespace qunbot
