// KeywordPatterns: the keyword list `编辑框2` made ready for matching, one kind of line at a time.
//
// The list is split at "\r\n"; empty lines are no keywords. A line is
//   - a regular expression when it starts with "re:": the rest in RE2 syntax (linear time, so no
//     pattern can make a match run long), matched anywhere in the message unless it anchors
//     itself (^, $); case matters unless it says (?i);
//   - a wildcard when it holds "*": the message as a whole, "*" standing for any text (none
//     included): "*加微信*" anywhere, "加V*" at the start, "*结尾" at the end;
//   - else plain: the message as a whole, byte for byte, as every earlier version matched.
// A line that is no valid pattern, or that would match every message (an empty message included,
// such as "re:.*" or "*"), is left out and listed in Problems() with its reason.
//
// Matching costs one hash lookup for the plain lines and one pass of an automaton over the
// message for the patterns' literal parts; only the patterns whose literal parts occur (and those
// that have none) are then run. Texts are local text; patterns work on the UTF-8 form, so "."
// stands for one character.
//
// Immutable once made: Match may be called from any thread. Making one compiles every pattern
// (a list of 20,000 lines takes a fraction of a second): keep it while the list stays
// (KeywordPatternCache).
#ifndef QUNBOT_ROBOT_MODERATION_KEYWORD_PATTERNS_H_
#define QUNBOT_ROBOT_MODERATION_KEYWORD_PATTERNS_H_

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace re2 {
class FilteredRE2;
class RE2;
}  // namespace re2

namespace qunbot {

struct KeywordProblem {
  std::string line;    // the line as written
  std::string reason;  // why it is left out (local text)
};

class KeywordPatterns {
 public:
  explicit KeywordPatterns(const std::string& keywordText);
  ~KeywordPatterns();
  KeywordPatterns(const KeywordPatterns&) = delete;
  KeywordPatterns& operator=(const KeywordPatterns&) = delete;

  // The line the message body matches (a plain line before any pattern, patterns in list order);
  // nullopt when none does.
  std::optional<std::string> Match(const std::string& body) const;
  const std::vector<KeywordProblem>& Problems() const { return problems_; }
  bool Empty() const { return plain_.empty() && lines_.empty(); }

 private:
  struct Atoms;
  std::unordered_set<std::string> plain_;
  std::vector<std::string> lines_;  // the pattern lines, by their index in the filter
  std::unique_ptr<re2::FilteredRE2> filter_;
  std::unique_ptr<Atoms> atoms_;  // finds which literal parts a message holds
  std::vector<KeywordProblem> problems_;
};

// The patterns of the lists in use, made once per list text and shared; a list seen again is not
// made again (the few most recent lists are kept). `made` tells the caller that this call made the
// patterns, so it reports their problems once. Any thread; one mutex, not held while a list is
// made.
class KeywordPatternCache {
 public:
  std::shared_ptr<const KeywordPatterns> For(const std::string& keywordText, bool* made = nullptr);

 private:
  static constexpr size_t kKept = 16;
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::shared_ptr<const KeywordPatterns>>>
      lists_;  // guarded by mutex_; newest last
};

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_MODERATION_KEYWORD_PATTERNS_H_
