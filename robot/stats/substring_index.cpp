#include "robot/stats/substring_index.h"

#include <algorithm>
#include <numeric>

#include "net/local_text_codec.h"

namespace qunbot {

SubstringIndex::SubstringIndex(std::string text) : text_(std::move(text)) {
  const size_t n = text_.size();
  insideFourByte_.resize(n);
  for (size_t at = 0; at < n;) {
    const size_t length = LocalCharLength(text_, at);
    if (length == 4) {
      for (size_t j = 1; j < 4 && at + j < n; ++j) insideFourByte_[at + j] = true;
    }
    at += length > 0 ? length : 1;
  }
  suffixes_.resize(n);
  std::iota(suffixes_.begin(), suffixes_.end(), 0u);
  if (n < 2) return;
  // Prefix doubling: rank[i] orders the suffixes by their first k bytes; each round sorts them by
  // (rank[i], rank[i + k]) and so by their first 2k bytes, until every rank differs.
  // First round: the first four bytes, each as its value + 1 (0 past the end sorts first).
  std::vector<std::uint64_t> first(n);
  for (size_t i = 0; i < n; ++i) {
    std::uint64_t bytes = 0;
    for (size_t j = 0; j < 4; ++j)
      bytes = bytes << 9 | (i + j < n ? static_cast<unsigned char>(text_[i + j]) + 1u : 0u);
    first[i] = bytes;
  }
  std::sort(suffixes_.begin(), suffixes_.end(),
            [&](std::uint32_t a, std::uint32_t b) { return first[a] < first[b]; });
  std::vector<std::uint32_t> rank(n), next(n), sorted(n), count(n + 1);
  rank[suffixes_[0]] = 0;
  for (size_t i = 1; i < n; ++i) {
    rank[suffixes_[i]] =
        rank[suffixes_[i - 1]] + (first[suffixes_[i - 1]] < first[suffixes_[i]] ? 1 : 0);
  }
  // Later rounds: ranks are below n, so two stable counting sorts (second key, then first) do it.
  auto countingSort = [&](auto key) {
    std::fill(count.begin(), count.end(), 0u);
    for (std::uint32_t i : suffixes_) ++count[key(i)];
    std::partial_sum(count.begin(), count.end(), count.begin());
    for (size_t i = n; i-- > 0;) sorted[--count[key(suffixes_[i])]] = suffixes_[i];
    suffixes_.swap(sorted);
  };
  for (size_t k = 4; rank[suffixes_[n - 1]] != n - 1 && k < n; k *= 2) {
    auto second = [&](std::uint32_t i) { return i + k < n ? rank[i + k] + 1 : 0u; };
    countingSort(second);
    countingSort([&](std::uint32_t i) { return rank[i]; });
    next[suffixes_[0]] = 0;
    for (size_t i = 1; i < n; ++i) {
      const std::uint32_t a = suffixes_[i - 1], b = suffixes_[i];
      next[b] = next[a] + (rank[a] != rank[b] || second(a) != second(b) ? 1 : 0);
    }
    rank.swap(next);
  }
  // The suffixes of two bytes or more that start with a given pair follow one another.
  pairStart_.assign(1 << 16, 0);
  pairEnd_.assign(1 << 16, 0);
  for (size_t i = 0; i < n; ++i) {
    const std::uint32_t start = suffixes_[i];
    if (start + 1 >= n) continue;
    const unsigned pair = static_cast<unsigned char>(text_[start]) << 8 | static_cast<unsigned char>(text_[start + 1]);
    if (pairEnd_[pair] == 0) pairStart_[pair] = static_cast<std::uint32_t>(i);
    pairEnd_[pair] = static_cast<std::uint32_t>(i + 1);
  }
}

bool SubstringIndex::Contains(std::string_view name) const {
  if (text_.empty()) return false;
  const std::string_view text(text_);
  auto first = suffixes_.begin(), last = suffixes_.end();
  size_t known = 0;  // the bytes every suffix of the range shares with `name`
  if (name.size() >= 2 && !pairStart_.empty()) {
    const unsigned pair = static_cast<unsigned char>(name[0]) << 8 | static_cast<unsigned char>(name[1]);
    first = suffixes_.begin() + pairStart_[pair];
    last = suffixes_.begin() + pairEnd_[pair];
    known = 2;
  }
  const std::string_view rest = name.substr(known);
  // The first suffix not below `name`.
  auto at = std::lower_bound(first, last, rest, [&](std::uint32_t start, std::string_view n) {
    return text.substr(start + known, n.size()) < n;
  });
  // The suffixes that start with `name` follow one another; one of them must start a character.
  for (; at != last && text.substr(*at + known, rest.size()) == rest; ++at) {
    if (!insideFourByte_[*at]) return true;
  }
  return false;
}

}  // namespace qunbot
