// The paths of JsonDoc and JsonNode, one step at a time.
//
// A path is steps without blanks: a member name (letters, digits, underscore), then ".name" or
// "[index]" steps (1 to 9 decimal digits), e.g. "SyncKey.List[2].Val"; it may begin with an index
// step ("[0]"). Anything else, the empty path included, is no path. Pure; any thread; no
// allocation (a step's name points into the path). Inline: every read of a reply walks a path.
#ifndef QUNBOT_NET_JSON_PATH_H_
#define QUNBOT_NET_JSON_PATH_H_

#include <array>
#include <cstddef>
#include <string_view>

namespace qunbot {

struct JsonPathStep {
  bool isIndex = false;
  std::string_view name;  // a name step
  size_t index = 0;       // an index step
};

class JsonPathSteps {
 public:
  explicit JsonPathSteps(std::string_view path) : path_(path), bad_(path.empty()) {}
  // The next step into `*step`; false at the end of the path or at a step that is no step (then
  // Bad() is true and the path names nothing).
  bool Next(JsonPathStep* step);
  bool Bad() const { return bad_; }

 private:
  bool Fail() {
    bad_ = true;
    return false;
  }

  std::string_view path_;
  size_t at_ = 0;
  bool bad_;
};

inline bool IsJsonNameChar(char c) {
  static constexpr auto kNameChars = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) {
      table[c] =
          (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    }
    return table;
  }();
  return kNameChars[static_cast<unsigned char>(c)];
}

inline bool JsonPathSteps::Next(JsonPathStep* step) {
  if (bad_ || at_ >= path_.size()) return false;
  *step = JsonPathStep{};
  if (path_[at_] == '[') {
    const size_t close = path_.find(']', at_);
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
  while (end < path_.size() && IsJsonNameChar(path_[end])) ++end;
  if (end == at_) return Fail();
  step->name = path_.substr(at_, end - at_);
  at_ = end;
  return true;
}

}  // namespace qunbot

#endif  // QUNBOT_NET_JSON_PATH_H_
