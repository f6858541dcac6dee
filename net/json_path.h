// The paths of JsonDoc and JsonNode, one step at a time.
//
// A path is steps without blanks: a member name (letters, digits, underscore), then ".name" or
// "[index]" steps (1 to 9 decimal digits), e.g. "SyncKey.List[2].Val"; it may begin with an index
// step ("[0]"). Anything else, the empty path included, is no path. Pure; any thread; no
// allocation (a step's name points into the path).
#ifndef QUNBOT_NET_JSON_PATH_H_
#define QUNBOT_NET_JSON_PATH_H_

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

}  // namespace qunbot

#endif  // QUNBOT_NET_JSON_PATH_H_
