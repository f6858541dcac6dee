#include "robot/substring_index.h"

#include <algorithm>
#include <numeric>

namespace qunbot {

SubstringIndex::SubstringIndex(std::string text) : text_(std::move(text)) {
  const size_t n = text_.size();
  suffixes_.resize(n);
  std::iota(suffixes_.begin(), suffixes_.end(), 0u);
  if (n < 2) return;
  // Prefix doubling: after the round for k, rank[i] orders the suffixes by their first 2k bytes.
  std::vector<std::uint32_t> rank(n), next(n);
  for (size_t i = 0; i < n; ++i) rank[i] = static_cast<unsigned char>(text_[i]);
  for (size_t k = 1;; k *= 2) {
    auto key = [&](std::uint32_t i) {
      return std::pair<std::uint32_t, std::int64_t>(rank[i], i + k < n ? static_cast<std::int64_t>(rank[i + k]) : -1);
    };
    std::sort(suffixes_.begin(), suffixes_.end(), [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
    next[suffixes_[0]] = 0;
    for (size_t i = 1; i < n; ++i) {
      next[suffixes_[i]] = next[suffixes_[i - 1]] + (key(suffixes_[i - 1]) < key(suffixes_[i]) ? 1 : 0);
    }
    rank.swap(next);
    if (rank[suffixes_[n - 1]] == n - 1 || k >= n) break;
  }
}

bool SubstringIndex::Contains(std::string_view name) const {
  if (text_.empty()) return false;
  const std::string_view text(text_);
  // The first suffix not below `name`; it starts with `name` when `name` occurs at all.
  auto at = std::lower_bound(suffixes_.begin(), suffixes_.end(), name, [&](std::uint32_t start, std::string_view n) {
    return text.substr(start, n.size()) < n;
  });
  return at != suffixes_.end() && text.substr(*at, name.size()) == name;
}

}  // namespace qunbot
