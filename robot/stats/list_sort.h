// The order of a report list sorted by one column, with the window list's own order among equal
// values (the ranking sorts its data this way).
//
// Values are the cells' texts with blanks cut from both ends; numerically each reads as its
// leading number (0 when none) and two values within 0.0000001 count as equal. Rows are inserted
// one by one into an ascending sequence (after the last when not below it, before the first when
// not above it, else by a binary search that places an equal value right after the element it
// meets); descending is that sequence reversed. So when all values are equal, ascending keeps the
// old order and descending reverses it.
//
// Pure; any thread.
#ifndef QUNBOT_ROBOT_STATS_LIST_SORT_H_
#define QUNBOT_ROBOT_STATS_LIST_SORT_H_

#include <string>
#include <vector>

namespace qunbot {

enum class SortCompare { kNumeric, kText };
enum class SortDirection { kAscending, kDescending };

// The new order: element i is the old index of the row that goes to place i.
std::vector<int> SortedRowOrder(const std::vector<std::string>& cells, SortCompare compare,
                                SortDirection direction);

// The text's leading number after blanks: sign, digits, fraction; 0 when there is none.
double LeadingValue(const std::string& text);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_STATS_LIST_SORT_H_
