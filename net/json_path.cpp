/*
 * Reads a path one step per Next call: a bracketed decimal index, or a name of letters, digits and
 * '_' that needs a leading dot unless it starts the path. A malformed step ends in Fail.
 */
#include "net/json_path.h"

namespace qunbot {
namespace {

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

bool JsonPathSteps::Next(JsonPathStep* step) {
  if (bad_ || at_ >= path_.size()) return false;
  *step = JsonPathStep{};
  if (path_[at_] == '[') {
    const size_t close = path_.find(']', at_);
    // At most nine digits fit between the brackets, so the index cannot overflow; "[]" fails.
    if (close == std::string_view::npos || close == at_ + 1 || close - at_ > 10) return Fail();
    for (size_t k = at_ + 1; k < close; ++k) {
      if (path_[k] < '0' || path_[k] > '9') return Fail();
      step->index = step->index * 10 + static_cast<size_t>(path_[k] - '0');
    }
    step->isIndex = true;
    at_ = close + 1;
    return true;
  }
  if (at_ > 0) {
    if (path_[at_] != '.') return Fail();
    ++at_;
  }
  size_t end = at_;
  while (end < path_.size() && IsNameChar(path_[end])) ++end;
  if (end == at_) return Fail();
  step->name = path_.substr(at_, end - at_);
  at_ = end;
  return true;
}

}  // namespace qunbot
