// The connection as the operator sees it: the back-off between retries, the state and its log
// lines, the words for what went wrong, and the log's line form.
#include "robot/session/backoff.h"
#include "robot/session/connection_report.h"
#include "robot/files/log_line.h"
#include "tests/robot/robot_fixture.h"

namespace qunbot::testing {
namespace {

using Strings = std::vector<std::string>;
using Kind = ServiceProblem::Kind;

// Each NextMs call doubles the previous wait, starting from 1000 ms. 32000 doubled is 64000, which
// is held to 60000 and stays there. Reset starts the sequence over from 1000.
TEST(BackoffTest, WaitsDoubleUpToAMinuteAndStartAgainAfterASuccess) {
  Backoff backoff;
  std::vector<int> waits;
  for (int i = 0; i < 9; ++i) waits.push_back(backoff.NextMs());
  EXPECT_EQ(waits, (std::vector<int>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
  backoff.Reset();
  EXPECT_EQ(backoff.NextMs(), 1000);
}

// Unlike NowTextOf, the log stamp pads minute and second to two digits and keeps zero parts.
// RestampedLogLine replaces the line's old stamp, here one without seconds, with a fresh one
// followed by a single blank.
TEST(LogLineTest, OneBlankAfterTheTimeAndTwoDigitMinutesAndSeconds) {
  std::tm t{};
  t.tm_year = 116;
  t.tm_mon = 4;
  t.tm_mday = 3;
  t.tm_hour = 15;
  t.tm_min = 4;
  t.tm_sec = 5;
  EXPECT_EQ(LogTimeTextOf(t), "2016年5月3日15时04分05秒");
  t.tm_hour = t.tm_min = t.tm_sec = 0;
  EXPECT_EQ(LogTimeTextOf(t), "2016年5月3日0时00分00秒");  // nothing left out at midnight
  const std::string line = RestampedLogLine("2016年5月3日15时4分初次建立数据库\r\n");
  EXPECT_EQ(TestView::StripStamp(line), "初次建立数据库\r\n");
  EXPECT_NE(line.find("秒 初次建立数据库"), std::string::npos);
}

// DescribeProblem puts the step name first, then a text chosen by kind. Unreachable names the host
// and the detail, and malformed names the host only. Refused gives the code, with the service's
// message after a colon only when there is one. A session refusal names the Ret code.
TEST(ProblemTextTest, SaysWhatWentWrongAndWhere) {
  const struct {
    ServiceProblem problem;
    const char* text;
  } cases[] = {
      {{Kind::kUnreachable, "login.wx.qq.com", 0, "Could not resolve host: login.wx.qq.com"},
       "登录：无法连接 login.wx.qq.com：Could not resolve host: login.wx.qq.com"},
      {{Kind::kMalformed, "wx.qq.com", 0, ""}, "登录：wx.qq.com 的答复不完整或无法读取"},
      {{Kind::kRefused, "wx.qq.com", 1203, "此微信号不能登录网页微信"}, "登录：服务拒绝，代码 1203：此微信号不能登录网页微信"},
      {{Kind::kRefused, "wx.qq.com", 1, ""}, "登录：服务拒绝，代码 1"},
      {{Kind::kSessionRefused, "wx.qq.com", 1102, ""}, "登录：服务答复 Ret 1102，本次登录已失效"},
  };
  for (const auto& c : cases) EXPECT_EQ(DescribeProblem("登录", c.problem), c.text);
}

using ConnectionTest = RobotFixture;

// Repeating the same state with the same reason writes nothing. The same state with a new reason
// is logged again. The status line shows the newest entry without its line break.
TEST_F(ConnectionTest, EachChangeOfStateIsShownAndLoggedOnce) {
  ReportConnection(context_, ConnectionState::kWaitingForScan);
  ReportConnection(context_, ConnectionState::kWaitingForScan);
  ReportConnection(context_, ConnectionState::kFailed, "获取二维码：无法连接 x");
  ReportConnection(context_, ConnectionState::kFailed, "获取二维码：无法连接 x");
  ReportConnection(context_, ConnectionState::kFailed, "获取二维码：无法连接 y");
  EXPECT_EQ(view_.LogTexts(), (Strings{"连接状态：等待扫码\r\n", "连接状态：连接失败（获取二维码：无法连接 x）\r\n",
                                         "连接状态：连接失败（获取二维码：无法连接 y）\r\n"}));
  EXPECT_EQ(view_.StatusText(), "连接状态：连接失败（获取二维码：无法连接 y）");
  EXPECT_EQ(context_.connection.State(), ConnectionState::kFailed);
}

}  // namespace
}  // namespace qunbot::testing
