// The day's statistics counted from the simulator's traffic: messages, joins and removals of the
// served groups, the members who wrote most, written to `群统计` in batches that add up (also
// across a restart) and read back by mdbtools; the chart drawn from them is well-formed SVG.
#include "charts/statistics_chart.h"
#include "robot/files/durable_file.h"
#include "robot/rules/group_dispatch.h"
#include "robot/stats/daily_statistics.h"
#include "robot/stats/statistics_counts.h"
#include "tests/robot/sim_robot.h"
#include "tests/storage/table_readers.h"
#include "tests/storage/test_support.h"

namespace qunbot::testing {
namespace {

using Strings = std::vector<std::string>;

class SimStatisticsTest : public SimRobotTest {
 protected:
  DailyStatistics::Namer Namer() {
    return [this](const std::string& group, const std::vector<std::string>&) {
      std::map<std::string, std::string> names;
      for (const MemberInfo& member : service_->GetGroupMembers(group)) names[member.UserName] = member.DisplayName;
      return names;
    };
  }
  // 群统计 as mdb-export reads it, in local text.
  std::vector<Strings> StoredRows() {
    std::vector<Strings> rows;
    for (const auto& row : storage_test::ReadWithMdbExport(runDir_ / std::filesystem::path(u8"数据库.mdb"),
                                                           LocalToUtf8("群统计"))) {
      rows.emplace_back();
      for (const std::string& cell : row) rows.back().push_back(Utf8ToLocal(cell));
    }
    return rows;
  }
};

TEST_F(SimStatisticsTest, TrafficIsCountedPerGroupAndDayAndWrittenInBatchesThatAddUp) {
  view_.SetChecked("选择框_关键字踢人", true);
  for (int i = 0; i < 3; ++i) sim_->InjectText(group_, "@m1", U8(u8"你好"));
  sim_->InjectText(group_, "@m2", U8(u8"在吗"));
  sim_->InjectText(group_, "@m3", U8(u8"招代理"));                   // removed by the keyword rule
  sim_->InjectInvitation(group_, U8(u8"甲"), {U8(u8"丁"), U8(u8"戊")});  // two joins
  sim_->InjectText(other_, "@m1", U8(u8"不算"));                     // a group not served
  ASSERT_EQ(HandlePending(), 7);
  ASSERT_EQ(sim_->RemovedMembers().size(), 1u);
  ASSERT_TRUE(context_.statistics.Pending());
  EXPECT_EQ(context_.statistics.Flush(store_, clock_.Now(), Namer()), "");
  EXPECT_FALSE(context_.statistics.Pending());
  const std::string day = DayOf(clock_.Now());
  EXPECT_EQ(StoredRows(), (std::vector<Strings>{
                              {day, "测试群", "5", "2", "1", "关键字：1", "甲：3\r\n丙：1\r\n乙：1"}}));

  // The next batch adds to the row, and replaces it.
  sim_->InjectText(group_, "@m2", U8(u8"一"));
  sim_->InjectText(group_, "@m2", U8(u8"二"));
  ASSERT_EQ(HandlePending(), 2);
  EXPECT_EQ(context_.statistics.Flush(store_, clock_.Now(), Namer()), "");
  EXPECT_EQ(StoredRows(), (std::vector<Strings>{
                              {day, "测试群", "7", "2", "1", "关键字：1", "甲：3\r\n乙：3\r\n丙：1"}}));

  // A new run of the same day counts on from what is stored.
  DailyStatistics restarted;
  restarted.CountMessage(clock_.Now(), group_, "测试群", "@m2");
  restarted.CountRemoval(clock_.Now(), "测试群", RemovalRule::kOperator);
  EXPECT_EQ(restarted.Flush(store_, clock_.Now(), Namer()), "");
  const std::vector<Strings> rows = StoredRows();
  EXPECT_EQ(rows, (std::vector<Strings>{{day, "测试群", "8", "2", "2", "关键字：1\r\n手动移除：1",
                                         "乙：4\r\n甲：3\r\n丙：1"}}));

  // The chart of those rows, as an XML parser reads it.
  const ChartDate today{2016, 5, 3};
  const StatisticsChart chart = CountStatistics(store_.StatisticsBetween("", ""), {"测试群"}, today, "测试群");
  EXPECT_EQ(chart.perDay.back(), (StatisticsDay{8, 2, 2}));
  ASSERT_EQ(chart.talkers.size(), 3u);
  EXPECT_EQ(chart.talkers[0], (std::pair<std::string, int>{"乙", 4}));
  const std::filesystem::path svg = runDir_ / "chart.svg";
  ASSERT_EQ(WriteFileWhole(svg, StatisticsChartSvg(chart)), "");
  const storage_test::Output parsed = storage_test::RunProgram(
      {"python3", "-c", "import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1]); print('ok')", svg.string()});
  EXPECT_EQ(parsed.out, "ok\n");
}

// A new login gives members new user names, and the old ones are no longer in the member list:
// what they wrote before still counts under their names.
TEST_F(SimStatisticsTest, ANewLoginsUserNamesLeaveTheEarlierCountsNamed) {
  std::map<std::string, std::string> members = {{"@old", "甲"}};
  const DailyStatistics::Namer namer = [&](const std::string&, const std::vector<std::string>&) { return members; };
  DailyStatistics statistics;
  statistics.CountMessage(clock_.Now(), "@@g", "测试群", "@old");
  statistics.CountMessage(clock_.Now(), "@@g", "测试群", "@old");
  ASSERT_EQ(statistics.Flush(store_, clock_.Now(), namer), "");
  members = {{"@new", "甲"}};  // after the new login
  statistics.CountMessage(clock_.Now(), "@@g2", "测试群", "@new");
  ASSERT_EQ(statistics.Flush(store_, clock_.Now(), namer), "");
  EXPECT_EQ(StoredRows(), (std::vector<Strings>{{DayOf(clock_.Now()), "测试群", "3", "0", "0", "", "甲：3"}}));
}

TEST(CountLines, ReadBackAsWrittenAndCutAtAWholeLine) {
  const std::vector<std::pair<std::string, int>> pairs = {{"甲", 3}, {"名：字", 2}, {"换\r\n行", 1}};
  EXPECT_EQ(CountLines(pairs), "甲：3\r\n名：字：2\r\n换  行：1");
  EXPECT_EQ(ReadCountLines(CountLines(pairs)),
            (std::vector<std::pair<std::string, int>>{{"甲", 3}, {"名：字", 2}, {"换  行", 1}}));
  EXPECT_TRUE(ReadCountLines("没有数\r\n：\r\n名：x").empty());
  const std::vector<std::pair<std::string, int>> many(40, {std::string(20, 'a'), 99});
  const std::string cut = CountLines(many);
  EXPECT_LE(LocalToUtf16(cut).size(), 255u);
  EXPECT_EQ(ReadCountLines(cut).size(), 10u);  // ten lines of 23 characters and their breaks
}

}  // namespace
}  // namespace qunbot::testing
