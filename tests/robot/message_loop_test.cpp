#include "robot/session/message_loop.h"

#include <set>

#include "robot/rules/group_dispatch.h"
#include "robot/rules/moderation.h"
#include "robot/session/pacing.h"
#include "robot/robot.h"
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

// The loop of a Robot over the scripted service, a real store and a clock that does not wait.
class LoopTest : public RobotFixture {
 protected:
  LoopTest() : robot_({.store = &store_, .service = &service_, .clock = &clock_, .runDir = runDir_}) {}
  void SetUp() override {
    OpenStore();
    service_.members["@@g"] = {{"@x", "X", "X"}, {"@m", "M", "M"}};
    for (int i = 0; i < 6; ++i) service_.members["@@g"].push_back({"@m" + std::to_string(i), "M", "M"});
    for (TestView* view : {&view_, &robotView_}) {
      view->AddGroup("群", "@@g", true);
      view->SetChecked("选择框_关键字踢人", true);
      view->SetControlText("编辑框2", "广告");
      view->SetControlText("编辑框_违规", "");  // no notice after a removal
    }
  }
  void TearDown() override { robot_.StopLoop(); }
  // Waits (bounded, woken by the model's changes) until `n` service calls were made.
  bool WaitForCalls(size_t n) {
    return robotView_.WaitFor([&] { return service_.Calls().size() >= n; });
  }

  Robot robot_;
  TestView robotView_{robot_.Model()};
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
  clock_.Hold(true);  // the loop waits after its first message until the stop
  robot_.StartLoop();
  EXPECT_TRUE(robot_.LoopRunning());
  ASSERT_TRUE(WaitForCalls(1));
  EXPECT_TRUE(robot_.StopLoop());
  EXPECT_FALSE(robot_.LoopRunning());
  EXPECT_EQ(service_.Calls().size(), 1u);  // stopped at a message boundary inside the batch
  EXPECT_FALSE(robot_.StopLoop());

  clock_.Hold(false);
  robot_.StartLoop();
  robot_.StartLoop();  // a running loop is left alone
  ASSERT_TRUE(WaitForCalls(6));
  robot_.StopLoop();
  EXPECT_EQ(service_.Calls(), expected);
}

TEST_F(LoopTest, DispatchUsesEveryTickedRowOfTheGroup) {
  view_.AddGroup("群二", "@@g", true);
  view_.AddGroup("群三", "@@g", false);
  view_.AddGroup("别的", "@@h", true);
  DispatchToGroups(Env(), {"@@g", "1", "@x:<br/>广告", "", ""});
  EXPECT_EQ(service_.Calls(), (Strings{"remove|@@g|@x", "remove|@@g|@x"}));
  service_.ClearCalls();
  DispatchToGroups(Env(), {"@@unknown", "1", "@x:<br/>广告", "", ""});
  EXPECT_TRUE(service_.Calls().empty());
}

TEST_F(LoopTest, JoinNoticeWritesTheCountersBack) {
  OpenStore();
  view_.SetCellText("超级列表框_微信群", 0, 3, "x");
  view_.SetCellText("超级列表框_微信群", 0, 4, "4");
  DispatchToGroups(Env(), {"@@g", "10000", "\"甲\"邀请\"乙\"加入了群聊", "", ""});
  auto rows = view_.Rows("超级列表框_微信群");
  EXPECT_EQ(rows[0].cells[3], "1");
  EXPECT_EQ(rows[0].cells[4], "5");

  // With the invitation rule on and a non-admin inviter, nothing is recorded.
  view_.SetChecked("选择框_禁止", true);
  DispatchToGroups(Env(), {"@@g", "10000", "\"甲\"邀请\"丙\"加入了群聊", "", ""});
  rows = view_.Rows("超级列表框_微信群");
  EXPECT_EQ(rows[0].cells[3], "1");
  EXPECT_EQ(rows[0].cells[4], "5");
}

// A setting edited while a message is handled counts from the next message: the rules read one
// snapshot per message.
TEST_F(LoopTest, ASettingEditedDuringAMessageCountsFromTheNext) {
  const RuleEnv env = Env();
  view_.SetControlText("编辑框2", "别的词");
  CheckKeywords(env, Msg("@x:<br/>广告"));
  EXPECT_EQ(service_.Calls(), Strings{"remove|@@g|@x"});
  service_.ClearCalls();
  CheckKeywords(Env(), Msg("@x:<br/>广告"));
  EXPECT_TRUE(service_.Calls().empty());
}

// A sync that fails is said once (not at every retry), retried with growing waits, and the
// recovery is said too; the messages that come after are handled.
TEST_F(LoopTest, AFailedSyncIsReportedOnceAndRetried) {
  const ServiceProblem down{Kind::kUnreachable, "wx.localhost:1", 0, "Couldn't connect to server"};
  service_.QueueFailure(down);
  service_.QueueFailure(down);
  service_.Queue({{"@@g", "1", "@m:<br/>广告", "", ""}});
  robot_.StartLoop();
  ASSERT_TRUE(WaitForCalls(1));
  robot_.StopLoop();
  EXPECT_EQ(service_.Calls().front(), "remove|@@g|@m");
  const Strings log = robotView_.LogTexts();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "连接状态：连接失败（同步消息：无法连接 wx.localhost:1：Couldn't connect to server）\r\n");
  EXPECT_EQ(log[1], "连接状态：已登录（连接已恢复）\r\n");
  EXPECT_GE(clock_.WaitedMs(), 1000 + 2000);  // the two retries waited 1 s, then 2 s
}

// Ret 1101: the loop says "登录已失效" loudly and ends by itself; it does not sync again.
TEST_F(LoopTest, ARefusedSessionEndsTheLoop) {
  service_.QueueFailure({Kind::kSessionRefused, "wx.localhost", 1101, ""});
  service_.Queue({{"@@g", "1", "@m:<br/>广告", "", ""}});
  robot_.StartLoop();
  ASSERT_TRUE(robotView_.WaitFor([&] { return robotView_.Sounds() == 1; }));
  robot_.StopLoop();  // waits for its end: it ends by itself after the sound
  EXPECT_FALSE(robot_.LoopRunning());
  EXPECT_EQ(service_.SyncCalls(), 1);  // and it did not sync again
  EXPECT_TRUE(service_.Calls().empty());
  EXPECT_EQ(robotView_.LogTexts(), (Strings{"连接状态：登录失效（同步消息：服务答复 Ret 1101，本次登录已失效）\r\n",
                                             "登录已失效，请重新扫码登录\r\n"}));
  EXPECT_EQ(robotView_.Balloons(), (std::vector<Balloon>{{"登录已失效", "请重新扫码登录", 2}}));
  EXPECT_EQ(robotView_.Sounds(), 1);
  EXPECT_EQ(robot_.Context().connection.State(), ConnectionState::kExpired);
}

}  // namespace
}  // namespace qunbot::testing
