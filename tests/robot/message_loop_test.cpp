#include "robot/message_loop.h"

#include <set>
#include <thread>

#include "robot/group_dispatch.h"
#include "robot/pacing.h"
#include "tests/robot/robot_fixture.h"

namespace qunbot::testing {
namespace {

using Strings = std::vector<std::string>;
using Kind = ServiceProblem::Kind;

TEST(Pacing, WaitsCoverTheWholeRangeAndNothingElse) {
  std::set<int> seen;
  for (int i = 0; i < 20000; ++i) {
    const int ms = UniformWaitMs(100, 110);
    ASSERT_GE(ms, 100);
    ASSERT_LE(ms, 110);
    seen.insert(ms);
  }
  EXPECT_EQ(seen.size(), 11u);
}

class LoopTest : public RobotFixture {
 protected:
  void SetUp() override {
    window_.AddGroup("群", "@@g", true);
    window_.SetChecked("选择框_关键字踢人", true);
    window_.SetControlText("编辑框2", "广告");
  }
  void TearDown() override { StopMessageLoop(context_); }
  // Waits (bounded, by polling what was handled) until `n` removals were sent.
  bool WaitForCalls(size_t n) {
    for (int i = 0; i < 3000 && service_.Calls().size() < n; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return service_.Calls().size() >= n;
  }
};

TEST_F(LoopTest, StopAndRestartLoseNoMessageAndHandleNoneTwice) {
  std::vector<IncomingMessage> batch;
  Strings expected;
  for (int i = 0; i < 6; ++i) {
    const std::string sender = "@m" + std::to_string(i);
    batch.push_back({"@@g", "1", sender + ":<br/>广告", "", ""});
    expected.push_back("remove|@@g|" + sender);
  }
  service_.Queue(batch);
  StartMessageLoop(context_, service_);
  EXPECT_TRUE(IsMessageLoopRunning());
  ASSERT_TRUE(WaitForCalls(1));
  EXPECT_TRUE(StopMessageLoopReporting(context_));
  EXPECT_FALSE(IsMessageLoopRunning());
  const size_t handled = service_.Calls().size();
  EXPECT_LT(handled, 6u);  // stopped at a message boundary inside the batch
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(service_.Calls().size(), handled);  // nothing runs while stopped
  EXPECT_FALSE(StopMessageLoopReporting(context_));

  StartMessageLoop(context_, service_);
  StartMessageLoop(context_, service_);  // a running loop is left alone
  ASSERT_TRUE(WaitForCalls(6));
  StopMessageLoop(context_);
  EXPECT_EQ(service_.Calls(), expected);
}

TEST_F(LoopTest, DispatchUsesEveryTickedRowOfTheGroup) {
  window_.AddGroup("群二", "@@g", true);
  window_.AddGroup("群三", "@@g", false);
  window_.AddGroup("别的", "@@h", true);
  DispatchToGroups(Env(), {"@@g", "1", "@x:<br/>广告", "", ""});
  EXPECT_EQ(service_.Calls(), (Strings{"remove|@@g|@x", "remove|@@g|@x"}));
  service_.ClearCalls();
  DispatchToGroups(Env(), {"@@unknown", "1", "@x:<br/>广告", "", ""});
  EXPECT_TRUE(service_.Calls().empty());
}

TEST_F(LoopTest, JoinNoticeWritesTheCountersBack) {
  OpenStore();
  window_.SetCellText("超级列表框_微信群", 0, 3, "x");
  window_.SetCellText("超级列表框_微信群", 0, 4, "4");
  DispatchToGroups(Env(), {"@@g", "10000", "\"甲\"邀请\"乙\"加入了群聊", "", ""});
  auto rows = window_.Rows("超级列表框_微信群");
  EXPECT_EQ(rows[0].cells[3], "1");
  EXPECT_EQ(rows[0].cells[4], "5");

  // With the invitation rule on and a non-admin inviter, nothing is recorded.
  window_.SetChecked("选择框_禁止", true);
  DispatchToGroups(Env(), {"@@g", "10000", "\"甲\"邀请\"丙\"加入了群聊", "", ""});
  rows = window_.Rows("超级列表框_微信群");
  EXPECT_EQ(rows[0].cells[3], "1");
  EXPECT_EQ(rows[0].cells[4], "5");
}

// A sync that fails is said once (not at every retry), retried with growing waits, and the
// recovery is said too; the messages that come after are handled.
TEST_F(LoopTest, AFailedSyncIsReportedOnceAndRetried) {
  const ServiceProblem down{Kind::kUnreachable, "wx.localhost:1", 0, "Couldn't connect to server"};
  service_.QueueFailure(down);
  service_.QueueFailure(down);
  service_.Queue({{"@@g", "1", "@m:<br/>广告", "", ""}});
  StartMessageLoop(context_, service_);
  ASSERT_TRUE(WaitForCalls(1));
  EXPECT_EQ(service_.Calls().front(), "remove|@@g|@m");
  const Strings log = window_.LogTexts();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "连接状态：连接失败（同步消息：无法连接 wx.localhost:1：Couldn't connect to server）\r\n");
  EXPECT_EQ(log[1], "连接状态：已登录（连接已恢复）\r\n");
}

// Ret 1101: the loop says "登录已失效" loudly and ends by itself; it does not sync again.
TEST_F(LoopTest, ARefusedSessionEndsTheLoop) {
  service_.QueueFailure({Kind::kSessionRefused, "wx.localhost", 1101, ""});
  service_.Queue({{"@@g", "1", "@m:<br/>广告", "", ""}});
  StartMessageLoop(context_, service_);
  for (int i = 0; i < 3000 && IsMessageLoopRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(IsMessageLoopRunning());
  EXPECT_EQ(service_.SyncCalls(), 1);
  EXPECT_TRUE(service_.Calls().empty());
  EXPECT_EQ(window_.LogTexts(), (Strings{"连接状态：登录失效（同步消息：服务答复 Ret 1101，本次登录已失效）\r\n",
                                         "登录已失效，请重新扫码登录\r\n"}));
  EXPECT_EQ(window_.Balloons(), (std::vector<Balloon>{{"登录已失效", "请重新扫码登录", 2}}));
  EXPECT_EQ(window_.Sounds(), 1);
  EXPECT_EQ(context_.connection.State(), ConnectionState::kExpired);
}

}  // namespace
}  // namespace qunbot::testing
