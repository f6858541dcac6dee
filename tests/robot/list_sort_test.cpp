#include "robot/stats/list_sort.h"

#include <gtest/gtest.h>


namespace qunbot {
namespace {

TEST(ListSort, OrderFollowsTheInsertionProcedure) {
  using V = std::vector<std::string>;
  using O = std::vector<int>;
  struct Case {
    V cells;
    SortDirection direction;
    O order;
  } cases[] = {
      {{"0", "0", "0", "0"}, SortDirection::kDescending, {3, 2, 1, 0}},
      {{"0", "0", "0", "0"}, SortDirection::kAscending, {0, 1, 2, 3}},
      {{"1", "5", "3", "9", "7"}, SortDirection::kDescending, {3, 4, 1, 2, 0}},
      {{" 2 ", "x", "", "2.00000001", "-1"}, SortDirection::kAscending, {4, 2, 1, 0, 3}},
      // An equal value met by the binary search goes right after that element.
      {{"1", "9", "5", "3", "7", "5"}, SortDirection::kAscending, {0, 3, 2, 5, 4, 1}},
      // Equal to the first but below the last: before the first.
      {{"5", "9", "5"}, SortDirection::kAscending, {2, 0, 1}},
      {{}, SortDirection::kDescending, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SortedRowOrder(c.cells, SortCompare::kNumeric, c.direction), c.order);
  }
  EXPECT_EQ(SortedRowOrder({"b", "a", "c"}, SortCompare::kText, SortDirection::kAscending),
            (O{1, 0, 2}));
}

}  // namespace
}  // namespace qunbot
