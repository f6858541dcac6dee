// RequestGuard: the checks every request to the web console passes before anything is done for it.
//
//   1. Host: the request must name this console — "localhost" or a loopback address with the
//      console's port (with --console-listen ADDR also ADDR or any other address literal), so a
//      page served under another name that resolves to this machine (DNS rebinding) is refused.
//      On port 80 the port may be left out, as browsers do.
//   2. Where it comes from: an Origin header must be this console's own ("http://" + Host), and a
//      Sec-Fetch-Site header must say "same-origin" or "none"; a request of another site's page
//      is refused.
//   3. Token: every request but the page's own files (the same bytes for everybody, holding no
//      state) carries the console's token as "Authorization: Bearer TOKEN"; compared in constant
//      time. Never a cookie: browsers send a cookie to every port of the host and let every port
//      set one, so another server on this machine could read it or lock the operator out. A
//      Cookie header is ignored.
//   4. State changes are POST with the header "X-Qunbot-Console: 1", which a form of another site
//      cannot send (and a script of another site cannot send without a preflight the console never
//      allows); the other method on a known path is refused.
// A refusal is a 4xx status with a short reason; nothing about the token is said beyond "missing"
// or "wrong".
//
// Immutable after construction; Check may be called from any thread.
#ifndef QUNBOT_CONSOLE_REQUEST_GUARD_H_
#define QUNBOT_CONSOLE_REQUEST_GUARD_H_

#include <string>
#include <string_view>

namespace qunbot {

inline constexpr char kActionHeader[] = "X-Qunbot-Console";

// What a request says of itself; absent headers are empty.
struct RequestFacts {
  std::string method;  // "GET", "POST", …
  std::string path;    // without the query
  std::string host, origin, secFetchSite, authorization, action;
};

// How a path may be asked for; kReadOrChange: GET is a read, POST a change.
enum class Access { kUnknown, kPage, kRead, kChange, kReadOrChange };

struct Verdict {
  int status = 0;     // 0: allowed
  std::string error;  // the short reason of a refusal
  bool Allowed() const { return status == 0; }
};

class RequestGuard {
 public:
  // `listen`: the address the console is bound to; `loopbackOnly`: bound to loopback.
  RequestGuard(std::string token, int port, std::string listen, bool loopbackOnly);

  Verdict Check(const RequestFacts& request, Access access) const;
  // True when `host` (a Host header) names this console.
  bool HostAllowed(std::string_view host) const;

 private:
  std::string token_;
  int port_;
  std::string listen_;
  bool loopbackOnly_;
};

}  // namespace qunbot

#endif  // QUNBOT_CONSOLE_REQUEST_GUARD_H_
