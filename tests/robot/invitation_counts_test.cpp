// The invitation chart's counts: the day of a stored date, the member-data index against the plain
// search it stands in for, and the counts over a real store — per day, and the inviters in the
// order the group command "邀请排行" gives them.
#include "robot/stats/invitation_counts.h"

#include <random>

#include "robot/rules/invite_stats.h"
#include "robot/stats/substring_index.h"
#include "tests/robot/robot_fixture.h"

namespace qunbot::testing {
namespace {

using namespace std::string_literals;

std::string DateText(const ChartDate& day) {
  return std::to_string(day.year) + "年" + std::to_string(day.month) + "月" +
         std::to_string(day.day) + "日8时5分3秒";
}

TEST(RecordedDayTest, ReadsYearMonthAndDayOfAStoredDate) {
  struct Case {
    std::string date;
    bool read;
    ChartDate day;
  } cases[] = {
      {"2016年5月9日8时5分3秒", true, {2016, 5, 9}},
      {"2016年12月31日", true, {2016, 12, 31}},  // midnight: the time parts dropped
      {"2024年2月29日0时", true, {2024, 2, 29}},
      {"2023年2月29日8时", false, {}},  // no such day
      {"2016年13月1日", false, {}},
      {"2016年5月", false, {}},
      {"5月9日", false, {}},
      {"d", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    ChartDate day{1, 1, 1};
    EXPECT_EQ(RecordedDay(c.date, &day), c.read) << c.date;
    if (c.read) {
      EXPECT_EQ(day, c.day) << c.date;
    }
  }
  EXPECT_EQ(DaysBefore({2024, 3, 1}, 1), (ChartDate{2024, 2, 29}));
  EXPECT_EQ(DaysBefore({2025, 1, 5}, 29), (ChartDate{2024, 12, 7}));
}

TEST(SubstringIndexTest, AnswersAsThePlainSearchDoes) {
  struct Case {
    std::string data, name;
  } cases[] = {
      {"", ""},
      {"", "a"},
      {"abc", ""},
      {"abc", "abc"},
      {"abc", "abcd"},
      {"abc", "c"},
      {"abc", "ac"},
      {"aaaaaaaa", "aaa"},
      {"aaaaaaaa", "aab"},
      {"老丁头", "丁"},
      {"张三 李四", "三 李"},
      {"\"NickName\": \"乙\"", "乙\""},
      {"x\0y"s, "\0"s},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SubstringIndex(c.data).Contains(c.name), OccursInMemberData(c.data, c.name))
        << c.data << "|" << c.name;
  }
  // Member data as the service sends it, with names from a small alphabet so that many share parts.
  std::mt19937 random(7);
  const std::vector<std::string> syllables = {"张", "三", "李", "a", "b", "\\", "\"", " "};
  auto name = [&](int length) {
    std::string text;
    for (int i = 0; i < length; ++i) text += syllables[random() % syllables.size()];
    return text;
  };
  std::string data = "{\"MemberList\": [";
  for (int i = 0; i < 300; ++i)
    data += "{\"UserName\": \"@" + std::to_string(i) + "\", \"NickName\": \"" + name(3) + "\"}, ";
  data += "]}";
  const SubstringIndex index(data);
  for (int i = 0; i < 3000; ++i) {
    const std::string probe =
        i % 3 == 0 ? data.substr(random() % data.size(), 1 + random() % 12) : name(1 + i % 5);
    ASSERT_EQ(index.Contains(probe), OccursInMemberData(data, probe)) << probe;
  }
}

class CountsTest : public RobotFixture {
 protected:
  void SetUp() override { OpenStore(); }
  const ChartDate today_{2025, 1, 5};
};

TEST_F(CountsTest, CountsTheLastThirtyDaysAndTheValidInviteesOfMembers) {
  auto on = [&](int daysBefore) { return DateText(DaysBefore(today_, daysBefore)); };
  store_.InsertInvitation("老板", "新人1", "测试群", on(0));
  store_.InsertInvitation("老板", "新人2", "测试群", on(0));
  store_.InsertInvitation("老板", "走了", "测试群", on(1));   // left: not valid
  store_.InsertInvitation("甲", "新人1", "测试群", on(29));   // the first of the 30 days
  store_.InsertInvitation("甲", "新人3", "测试群", on(30));   // too old for the days, valid still
  store_.InsertInvitation("甲", "新人3", "测试群", on(-1));   // tomorrow: no day
  store_.InsertInvitation("外人", "新人2", "测试群", on(2));  // not a member: no place
  store_.InsertInvitation("乙", "新人1", "测试群", "不是日期");  // no day, valid still
  store_.InsertInvitation("老板", "新人1", "别的群", on(0));     // another group
  const std::vector<ChartGroupMembers> group = {
      {"测试群",
       {"老板", "甲", "乙", "丙"},
       "\"老板\" \"甲\" \"乙\" \"丙\" \"新人\\1\" \"新人2\" \"新人3\""}};

  const InvitationChart chart = CountInvitations(store_, group, today_, "测试群");
  EXPECT_EQ(chart.scope, "测试群");
  EXPECT_EQ(chart.groupCount, 1);
  EXPECT_TRUE(chart.membersRead);
  std::array<int, kChartDays> days{};
  days[29] = 2;
  days[28] = 1;
  days[27] = 1;
  days[0] = 1;
  EXPECT_EQ(chart.perDay, days);
  EXPECT_EQ(chart.top, (std::vector<ChartInviter>{{"甲", 3}, {"老板", 2}, {"乙", 1}}));  // 丙: none

  // Every served group: the counts of a name add up over the groups.
  const std::vector<ChartGroupMembers> both = {
      group[0], {"别的群", {"老板", "丁"}, "老板 丁 新人1"}, {"读不到的群", {}, ""}};
  const InvitationChart all = CountInvitations(store_, both, today_, "");
  EXPECT_EQ(all.perDay[29], 3);
  EXPECT_EQ(all.top, (std::vector<ChartInviter>{
                         {"甲", 3}, {"老板", 3}, {"乙", 1}}));  // the ranking's tie order
  EXPECT_FALSE(all.membersRead);
}

TEST_F(CountsTest, InvitersComeInTheRankingsOrder) {
  // Counts with ties, as "邀请排行" ranks them: its reply's three places are the chart's first
  // three.
  service_.members["@@g"] = {{"@a", "A", "甲"},
                             {"@b", "B", "乙"},
                             {"@c", "C", "丙"},
                             {"@d", "D", "丁"},
                             {"@e", "E", "戊"}};
  service_.memberData["@@g"] = "甲 乙 丙 丁 戊 x1 x2 x3 x4 x5";
  const char* rows[][2] = {{"丙", "x1"}, {"丙", "x2"},   {"甲", "x3"},
                           {"丁", "x4"}, {"乙", "gone"}, {"戊", "x5"}};
  for (const auto& row : rows) store_.InsertInvitation(row[0], row[1], "群", DateText(today_));
  SendInviteRanking(Env(), Msg(Said("@a", "邀请排行")));
  const std::string reply = service_.Calls().at(0);

  const InvitationChart chart =
      CountInvitationsForChart(store_, &service_, {{"@@g", "群"}}, today_, "群");
  ASSERT_EQ(chart.top.size(), 4u);
  std::string places = "text|@@g|本群邀请排行榜";
  for (int i = 0; i < 3; ++i) {
    places += "\n" + std::to_string(i + 1) + "." + chart.top[i].name + "邀请有效人数：" +
              std::to_string(chart.top[i].valid) + "人";
  }
  EXPECT_EQ(places, reply);
  EXPECT_EQ(chart.top[3], (ChartInviter{"甲", 1}));  // after the equal counts placed before it
  EXPECT_EQ(chart.perDay[kChartDays - 1], 6);
}

}  // namespace
}  // namespace qunbot::testing
