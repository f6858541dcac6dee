#include "robot/list_sort.h"

#include <gtest/gtest.h>

#include "tests/robot/fake_window.h"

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

TEST(ListSort, WholeRowsMoveWithTheirTicks) {
  testing::FakeWindow window;
  const std::string list = "超级列表框_群成员";
  for (int i = 0; i < 3; ++i) {
    const int row = window.AppendRow(list, std::to_string(i + 1));
    window.SetCellText(list, row, 2, "name" + std::to_string(i));
    window.SetCellText(list, row, 4, i == 1 ? "5" : "0");
  }
  window.SetRowTicked(list, 2, true);
  SortListViewByColumn(window, list, 4, 7, SortCompare::kNumeric, SortDirection::kDescending);
  auto rows = window.Rows(list);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].cells[2], "name1");
  // The two zeros: the later one went before the first, so descending shows the earlier first.
  EXPECT_EQ(rows[1].cells[2], "name0");
  EXPECT_FALSE(rows[1].ticked);
  EXPECT_EQ(rows[2].cells[2], "name2");
  EXPECT_EQ(rows[2].cells[0], "3");
  EXPECT_TRUE(rows[2].ticked);
}

}  // namespace
}  // namespace qunbot
