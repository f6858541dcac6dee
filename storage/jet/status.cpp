/*
 * Turns a Status into one line of text: a prefix naming its error kind, then its message; success
 * is just "ok".
 */
#include "storage/jet/status.h"

namespace qunbot::jet {

std::string Status::ToString() const {
  switch (code_) {
    case Code::kOk: return "ok";
    case Code::kNotFound: return "not found: " + message_;
    case Code::kCorruption: return "corrupt file: " + message_;
    case Code::kNotSupported: return "not supported: " + message_;
    case Code::kInvalidArgument: return "invalid argument: " + message_;
    case Code::kIOError: return "I/O error: " + message_;
    case Code::kBusy: return "database busy: " + message_;
  }
  // Only a code outside the listed kinds gets here.
  return message_;
}

}  // namespace qunbot::jet
