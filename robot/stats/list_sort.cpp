/*
 * Computes a sort order for list cells. Each cell is trimmed and paired with its leading number;
 * the rows are then inserted one at a time into an ascending order vector using Compare, and that
 * vector is reversed for descending.
 */
#include "robot/stats/list_sort.h"

#include <cmath>
#include <cstdlib>

#include "net/text_helpers.h"

namespace qunbot {
namespace {

// Three-way comparison of two sort keys.
struct Key {
  double number = 0;
  std::string text;
};

int Compare(const Key& a, const Key& b, SortCompare compare) {
  if (compare == SortCompare::kNumeric) {
    // Numeric keys within 0.0000001 of each other tie, so 1.00000001 and 1 are placed by the
    // insertion rules.
    if (std::fabs(a.number - b.number) <= 0.0000001) return 0;
    return a.number < b.number ? -1 : 1;
  }
  return a.text == b.text ? 0 : (a.text < b.text ? -1 : 1);
}

}  // namespace

// Accepts an optional sign, digits and an optional fraction, and strtod converts only that prefix.
// E.g. " -3.5kg" gives -3.5, "+.5" gives 0.5, and "." or "abc" gives 0.
double LeadingValue(const std::string& text) {
  const std::string t(TrimBlanks(text));
  size_t end = 0;
  if (end < t.size() && (t[end] == '+' || t[end] == '-')) ++end;
  const size_t digitsFrom = end;
  while (end < t.size() && t[end] >= '0' && t[end] <= '9') ++end;
  if (end < t.size() && t[end] == '.') {
    ++end;
    while (end < t.size() && t[end] >= '0' && t[end] <= '9') ++end;
  }
  // Rejects a bare sign or a lone point.
  if (end == digitsFrom || (end == digitsFrom + 1 && t[digitsFrom] == '.')) return 0;
  return std::strtod(t.substr(0, end).c_str(), nullptr);
}

std::vector<int> SortedRowOrder(const std::vector<std::string>& cells, SortCompare compare,
                                SortDirection direction) {
  std::vector<Key> keys;
  for (const std::string& cell : cells) {
    const std::string text(TrimBlanks(cell));
    keys.push_back({LeadingValue(text), text});
  }
  std::vector<int> order;  // ascending, as old indexes
  for (int row = 0; row < static_cast<int>(keys.size()); ++row) {
    const Key& key = keys[row];
    // Takes 1-based places.
    auto at = [&](int place1) -> const Key& { return keys[order[place1 - 1]]; };
    const int length = static_cast<int>(order.size());
    // A key equal to the last goes after it, so appending keeps input order for ties.
    if (length == 0 || Compare(key, at(length), compare) >= 0) {
      order.push_back(row);
    } else if (Compare(key, at(1), compare) <= 0) {
      order.insert(order.begin(), row);
    } else {
      int lo = 1;
      int hi = length;
      int after = -1;  // 1-based place to insert after
      // lo stays at or below the key and hi above it; the loop ends when they are adjacent, or at
      // an equal key, which takes the new row right after it.
      while (lo < hi - 1) {
        const int mid = (lo + hi) / 2;
        const int c = Compare(key, at(mid), compare);
        if (c == 0) {
          after = mid;
          break;
        }
        (c > 0 ? lo : hi) = mid;
      }
      // Inserting at 0-based index lo puts the row right after 1-based place lo.
      if (after < 0) after = lo;
      order.insert(order.begin() + after, row);
    }
  }
  if (direction == SortDirection::kDescending) return {order.rbegin(), order.rend()};
  return order;
}

}  // namespace qunbot
