// ServiceProblem: why one exchange with the chat service gave no usable answer, for the robot's
// messages to the operator.
//
// The operations that take a `ServiceProblem*` fill it when their result is the neutral one (and
// may leave it kNone when the service simply had nothing to say). A null pointer is allowed.
// The detail never holds a secret: the transport's words name the host and the reason, never a query.
//
// Plain data; any thread. Texts are local text (GB18030).
#ifndef QUNBOT_WEBWX_SERVICE_PROBLEM_H_
#define QUNBOT_WEBWX_SERVICE_PROBLEM_H_

#include <string>

namespace qunbot {

struct ServiceProblem {
  enum class Kind {
    kNone,
    kUnreachable,     // no reply: the host could not be reached (`detail`: the transport's reason)
    kMalformed,       // a reply that cannot be read, or is cut short
    kRefused,         // the service said no (`code`: its ret / Ret / window.code, `detail`: its message)
    kSessionRefused,  // Ret 1101 or 1102: the session is no longer valid
  };
  Kind kind = Kind::kNone;
  std::string host;    // the host that was asked
  int code = 0;
  std::string detail;

  bool ok() const { return kind == Kind::kNone; }
};

// True for the service's "this session is no longer valid" answers (Ret 1101 and 1102).
inline bool IsSessionRefusal(int ret) { return ret == 1101 || ret == 1102; }

}  // namespace qunbot

#endif  // QUNBOT_WEBWX_SERVICE_PROBLEM_H_
