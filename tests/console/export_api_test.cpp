// The console's exports and statistics chart over HTTP with a real robot (a scripted service, a
// real store): bad parameters get a 400 that says what is wrong, a download is the export's file
// with its name, the ranking is the robot's, the chart is the core's picture of the stored counts,
// and the day's counts are written at close.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "charts/statistics_chart.h"
#include "console/console_server.h"
#include "export/export_table.h"
#include "net/local_text_codec.h"
#include "robot/robot.h"
#include "robot/stats/daily_statistics.h"
#include "robot/stats/statistics_counts.h"
#include "storage/invitation_store.h"
#include "tests/console/console_robot_test.h"
#include "tests/robot/fake_service.h"

namespace qunbot::testing {
namespace {

namespace fs = std::filesystem;

// Turns UTF-8 text into the robot's local text, the form used by the store and model.
std::string L(const std::string& utf8) { return Utf8ToLocal(utf8); }

class ExportApiTest : public ConsoleRobotTest {
 protected:
  ExportApiTest() : ConsoleRobotTest("qunbot-export-api-") {}
  void SetUp() override {
    ConsoleRobotTest::SetUp();
    if (HasFatalFailure()) return;
    // The model assigns the row ids, and Group(i) reads them back in snapshot order.
    std::vector<GroupRow> groups(2);
    groups[0].number = "1";
    groups[0].name = L("测试群");
    groups[0].userName = "@@g0";
    groups[1].number = "2";
    groups[1].name = L("别的群");
    groups[1].userName = "@@g1";
    robot_->Model().ReplaceGroups(groups);
    // Only 测试群 is ticked.
    robot_->Model().TickGroup(Group(0), true);
  }
  RowId Group(size_t i) { return robot_->Model().Snapshot().groups[i].id; }
  InvitationStore& Store() { return *robot_->Context().store; }
  // Runs the export core straight into a file in the run folder and returns its bytes. This is the
  // reference that a download must equal byte for byte, and any export problem fails the test.
  std::string ExportedBytes(const ExportRequest& request) {
    const fs::path file = runDir_ / "expected";
    EXPECT_EQ(ExportTable(Store(), request, {}, file).problem, "");
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

};

TEST_F(ExportApiTest, BadParametersGetA400ThatSaysWhatIsWrong) {
  const std::string one = std::to_string(Group(0));
  // Each case is a query, its status and a fragment of the error. The fragment names the bad
  // parameter, for example "from:" for month 13, for "yesterday" and for a from day after the to
  // day.
  const std::vector<std::tuple<std::string, int, std::string>> cases = {
      {"", 400, "what:"},
      {"what=everything&format=csv", 400, "what:"},
      {"what=invitations", 400, "format:"},
      {"what=invitations&format=xls", 400, "format:"},
      {"what=invitations&format=csv&group=abc", 400, "group:"},
      {"what=invitations&format=csv&group=999999", 404, "no such group row"},
      {"what=invitations&format=csv&from=2026-13-01", 400, "from:"},
      {"what=invitations&format=csv&to=2026-02-30", 400, "to:"},
      {"what=invitations&format=csv&from=yesterday", 400, "from:"},
      {"what=invitations&format=csv&from=2026-05-02&to=2026-05-01", 400, "from:"},
      {"what=ranking&format=csv&group=" + one + "&from=2026-05-01", 400, "the ranking has no days"},
  };
  for (const auto& [query, status, error] : cases) {
    const Answer answer = client_->Get("/api/export?" + query);
    EXPECT_EQ(answer.status, status) << query;
    EXPECT_NE(answer.Json().value("error", "").find(error), std::string::npos) << query << " " << answer.body;
  }
}

TEST_F(ExportApiTest, ADownloadIsTheExportFileWithItsName) {
  // The name starting with "=" must still come back exactly as the core writes it.
  Store().InsertInvitation(L("甲"), L("新人1"), L("测试群"), L("2026年5月1日8时"));
  Store().InsertInvitation(L("=乙"), L("新人2"), L("测试群"), L("2026年5月3日8时"));
  Store().InsertInvitation(L("丙"), L("新人3"), L("别的群"), L("2026年5月3日8时"));
  const Answer all = client_->Get("/api/export?what=invitations&format=csv");
  ASSERT_EQ(all.status, 200) << all.body;
  EXPECT_EQ(all.Header("Content-Type"), "text/csv; charset=utf-8");
  // The CSV starts with the UTF-8 byte order mark.
  EXPECT_EQ(all.body.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(all.body, ExportedBytes(WholeTable(ExportWhat::kInvitations, ExportFormat::kCsv)));
  // "邀请记录-…" as RFC 5987 says (percent-encoded; the test's client decodes header values), beside
  // a plain name.
  EXPECT_NE(all.Header("Content-Disposition").find("filename=\"qunbot-invitations-"), std::string::npos);
  EXPECT_NE(all.Header("Content-Disposition").find("filename*=UTF-8''邀请记录-"), std::string::npos)
      << all.Header("Content-Disposition");

  // Only the 5月3日 row of 测试群 falls inside 05-02…05-31. The 5月1日 row is too early and 丙's row
  // belongs to 别的群, so the core counts 1 row for the same choice.
  const Answer chosen = client_->Get("/api/export?what=invitations&format=xlsx&group=" +
                                     std::to_string(Group(0)) + "&from=2026-05-02&to=2026-05-31");
  ASSERT_EQ(chosen.status, 200) << chosen.body;
  EXPECT_EQ(chosen.body.substr(0, 2), "PK");  // a zip: the workbook
  const fs::path file = runDir_ / "chosen.xlsx";
  std::ofstream(file, std::ios::binary) << chosen.body;
  const ExportRequest request{.what = ExportWhat::kInvitations, .format = ExportFormat::kXlsx, .group = L("测试群"), .fromDay = "2026-05-02", .toDay = "2026-05-31"};
  EXPECT_EQ(ExportTable(Store(), request, {}, runDir_ / "same.xlsx").rows, 1u);
}

TEST_F(ExportApiTest, TheRankingIsTheRobotsAndTheChartIsTheCoresPictureOfTheStoredCounts) {
  // The member list names 老板, 甲, 新人1 and 新人2, but not 走了的.
  service_.members["@@g0"] = {{"@a", "A", L("老板")}, {"@b", "B", L("甲")}};
  service_.memberData["@@g0"] = L("老板 甲 新人1 新人2");
  Store().InsertInvitation(L("甲"), L("新人1"), L("测试群"), L("2026年5月1日8时"));
  Store().InsertInvitation(L("甲"), L("新人2"), L("测试群"), L("2026年5月1日8时"));
  Store().InsertInvitation(L("老板"), L("走了的"), L("测试群"), L("2026年5月1日8时"));
  const Answer ranking = client_->Get("/api/export?what=ranking&format=csv&group=" + std::to_string(Group(0)));
  ASSERT_EQ(ranking.status, 200) << ranking.body;
  // In the ranking, 甲's two invitees are still in the group, giving 2 at rank 1. 老板's only invitee
  // has gone, giving 0 at rank 2.
  EXPECT_EQ(ranking.body, "\xEF\xBB\xBF" + LocalToUtf8(L("微信群,名次,群成员,邀请有效人数\r\n测试群,1,甲,2\r\n测试群,2,老板,0\r\n")));

  // The counts the robot made, written when the chart is asked for.
  DailyStatistics& statistics = robot_->Context().statistics;
  // Counting at the robot's clock puts the counts on today's row, the last day of the chart.
  const std::time_t now = robot_->Context().clock->Now();
  // @b is 甲 in the service's members, so 甲 becomes 测试群's one talker. The message in 别的群 is counted
  // for that group.
  statistics.CountMessage(now, "@@g0", L("测试群"), "@b");
  statistics.CountJoins(now, L("测试群"), 2);
  statistics.CountMessage(now, "@@g1", L("别的群"), "@a");
  const Answer svg = client_->Get("/api/statistics-chart?group=all");
  ASSERT_EQ(svg.status, 200) << svg.body;
  EXPECT_EQ(svg.Header("Content-Type"), "image/svg+xml; charset=utf-8");
  std::tm local{};
  localtime_r(&now, &local);
  const ChartDate today{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  // The chart is built from 测试群 alone, with 1 message and 2 joins today. The served picture for
  // group=all must equal this chart's SVG.
  const StatisticsChart chart = CountStatistics(Store().StatisticsBetween("", ""), {L("测试群")}, today, "");
  EXPECT_EQ(chart.perDay.back(), (StatisticsDay{1, 2, 0}));
  ASSERT_EQ(chart.talkers.size(), 1u);
  EXPECT_EQ(chart.talkers[0].first, L("甲"));
  EXPECT_EQ(svg.body, StatisticsChartSvg(chart));
  // A group that is not a row id is refused.
  EXPECT_EQ(client_->Get("/api/statistics-chart?group=x").status, 400);

  // What is counted after the last write is written at close.
  statistics.CountMessage(now, "@@g0", L("测试群"), "@b");
  robot_->Close();
  InvitationStore reopened;
  reopened.OpenInvitationStore(runDir_);
  const std::vector<StatisticsRow> rows = reopened.StatisticsBetween("", "");
  // One row is stored per group that was counted: 测试群 and 别的群.
  ASSERT_EQ(rows.size(), 2u);
  const auto served = std::find_if(rows.begin(), rows.end(), [](const StatisticsRow& row) { return row.group == L("测试群"); });
  ASSERT_NE(served, rows.end());
  EXPECT_EQ(served->messages, 2);
  EXPECT_EQ(served->joins, 2);
  EXPECT_EQ(served->talkers, L("甲：2"));
}

}  // namespace
}  // namespace qunbot::testing
