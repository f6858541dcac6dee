// SubstringIndex: answers "does this name occur anywhere in the member data?" — the test the
// invitation counts make for every invitee — in time that depends on the name, not on the data.
//
// Built once per text (a suffix array, by prefix doubling with counting sorts: O(n log n) for n
// bytes whatever the text repeats, and the range of suffixes each pair of first bytes starts);
// each query is a binary search over the range of its first two bytes, O(m log n) for a name of m
// bytes. The answer is exactly that of OccursInMemberData (robot/rules/invite_stats.h): a substring
// search that never starts a match inside a four-byte character (ContainsText), where empty data
// holds nothing and the empty name occurs in any non-empty data.
//
// Immutable after construction; Contains may be called from any thread.
#ifndef QUNBOT_ROBOT_STATS_SUBSTRING_INDEX_H_
#define QUNBOT_ROBOT_STATS_SUBSTRING_INDEX_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qunbot {

class SubstringIndex {
 public:
  explicit SubstringIndex(std::string text);

  bool Contains(std::string_view name) const;

 private:
  std::string text_;
  std::vector<std::uint32_t> suffixes_;  // the suffixes' starts in ascending order of the suffixes
  std::vector<bool> insideFourByte_;     // the bytes after the first of each four-byte character
  std::vector<std::uint32_t> pairStart_, pairEnd_;  // by two first bytes: their suffixes' range
};

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_STATS_SUBSTRING_INDEX_H_
