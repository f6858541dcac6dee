#include "schedule/timed_broadcast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "net/text_helpers.h"
#include "robot/robot.h"
#include "schedule/minute_tick.h"
#include "schedule/timer_driver.h"
#include "storage/invitation_store.h"
#include "tests/robot/fake_service.h"
#include "tests/robot/manual_clock.h"
#include "tests/robot/robot_fixture.h"
#include "tests/robot/test_view.h"

namespace qunbot::testing {
namespace {

using Strings = std::vector<std::string>;

// A Robot over the scripted service and a clock that does not wait, serving groups 一群 and 三群.
class BroadcastTest : public ::testing::Test {
 protected:
  BroadcastTest() : runDir_(FreshRunDir()), robot_({.store = &store_, .service = &service_, .clock = &clock_, .runDir = runDir_}) {
    WriteFileBytes(runDir_ / std::filesystem::path(u8"图片/定时.JPG"), "JPEG-T");
    robot_.Model().SetOwnNames("小助手", "@me");
    view_.AddGroup("一群", "@@1", true);
    view_.AddGroup("二群", "@@2", false);
    view_.AddGroup("三群", "@@3", true);
    view_.SetControlText("编辑框_定时图片", "定时");
    view_.SetControlText("编辑框_定时文字", "每日提醒");
  }
  ~BroadcastTest() override {
    robot_.RequestStop();
    robot_.WaitStopped(10000);
    std::filesystem::remove_all(runDir_);
  }
  bool WaitBroadcastEnd() { return view_.WaitFor([&] { return !robot_.BroadcastRunning(); }); }

  std::filesystem::path runDir_;
  ManualClock clock_;
  FakeService service_;
  InvitationStore store_;
  Robot robot_;
  TestView view_{robot_.Model()};
};

TEST_F(BroadcastTest, EachTickedGroupGetsPictureThenText) {
  SendTimedBroadcast(robot_.Context(), service_);
  EXPECT_EQ(service_.Calls(), (Strings{"image|@@1|JPEG-T", "text|@@1|每日提醒", "image|@@3|JPEG-T",
                                       "text|@@3|每日提醒"}));
  EXPECT_EQ(view_.LogTexts(), (Strings{"发送图片成功\r\n", "发送问候语成功\r\n", "发送图片成功\r\n",
                                       "发送问候语成功\r\n"}));

  // An empty picture name sends no empty picture: the log says why and the failure follows; the
  // text is still sent, and its failure reported.
  view_.ClearRecords();
  service_.ClearCalls();
  service_.sendResult = 0;
  view_.SetControlText("编辑框_定时图片", "");
  view_.SetControlText("编辑框_定时文字", "");
  SendTimedBroadcast(robot_.Context(), service_);
  EXPECT_EQ(service_.Calls(), (Strings{"text|@@1|", "text|@@3|"}));
  EXPECT_EQ(view_.LogTexts()[0], "没有填写图片名称，图片未发送\r\n");
  EXPECT_EQ(view_.Balloons()[0], (Balloon{"邀请人上限提示", "发送图片失败", 2}));
  EXPECT_EQ(view_.Balloons()[1], (Balloon{"邀请人上限提示", "发送问候语失败", 2}));
}

TEST_F(BroadcastTest, WithNoLoopRunningNoneIsStarted) {
  ASSERT_TRUE(robot_.StartTimedBroadcast());
  ASSERT_TRUE(WaitBroadcastEnd());
  EXPECT_EQ(service_.Calls().size(), 4u);
  EXPECT_FALSE(robot_.LoopRunning());
}

TEST_F(BroadcastTest, StopsAndRestartsTheLoopLosingNoMessage) {
  view_.SetChecked("选择框_关键字踢人", true);
  view_.SetControlText("编辑框2", "广告");
  view_.SetControlText("编辑框_违规", "");  // no notice after a removal
  Strings removals;
  for (int batch = 0; batch < 2; ++batch) {
    std::vector<IncomingMessage> messages;
    for (int i = 0; i < 4; ++i) {
      const std::string sender = "@m" + std::to_string(batch) + std::to_string(i);
      service_.members["@@1"].push_back({sender, sender, sender});
      messages.push_back({"@@1", "1", sender + ":<br/>广告", "", ""});
      removals.push_back("remove|@@1|" + sender);
    }
    service_.Queue(messages);
  }
  clock_.Hold(true);  // the loop waits after its first message
  robot_.StartLoop();
  ASSERT_TRUE(view_.WaitFor([&] { return !service_.Calls().empty(); }));

  ASSERT_TRUE(robot_.StartTimedBroadcast());
  EXPECT_FALSE(robot_.StartTimedBroadcast());  // one broadcast at a time
  clock_.Hold(false);
  ASSERT_TRUE(WaitBroadcastEnd());
  EXPECT_TRUE(robot_.LoopRunning());
  ASSERT_TRUE(view_.WaitFor([&] { return service_.Calls().size() >= removals.size() + 4; }));
  robot_.StopLoop();

  const Strings calls = service_.Calls();
  Strings handled;
  for (const std::string& call : calls) {
    if (call.rfind("remove|", 0) == 0) handled.push_back(call);
  }
  EXPECT_EQ(handled, removals);  // each once, in order
  // The four broadcast sends stand together: no message was handled during the broadcast.
  auto first = std::find(calls.begin(), calls.end(), "image|@@1|JPEG-T");
  ASSERT_NE(first, calls.end());
  EXPECT_EQ(Strings(first, first + 4), (Strings{"image|@@1|JPEG-T", "text|@@1|每日提醒",
                                                "image|@@3|JPEG-T", "text|@@3|每日提醒"}));
}

// The timers' policy without a window: 时钟2 every minute sets the caption and, every 2 minutes
// with the box ticked, starts the broadcast; 时钟1 (stopped until a login) is started by its
// interval and then takes random intervals of 10 to 50 s.
TEST_F(BroadcastTest, TheTimerDriverRunsTheSchedulePolicy) {
  view_.SetChecked("选择框_定时", true);
  view_.SetControlText("编辑框_定时", "2");
  robot_.Model().SetTimerInterval(RobotTimer::kRefresh, 0);
  TimerDriver driver(robot_.Model(), clock_, [&](RobotTimer timer) { robot_.OnTimer(timer); });
  ASSERT_TRUE(view_.WaitFor([&] { return robot_.RunMinutes() >= 2 && service_.Calls().size() >= 4; }));
  EXPECT_EQ(view_.Title(), RunningCaption(robot_.RunMinutes()));
  EXPECT_EQ(service_.Calls().front(), "image|@@1|JPEG-T");
  EXPECT_EQ(robot_.Model().TimerInterval(RobotTimer::kSyncCheck), 0);
  robot_.Model().SetTimerInterval(RobotTimer::kSyncCheck, 6000);
  ASSERT_TRUE(view_.WaitFor([&] { return robot_.Model().TimerInterval(RobotTimer::kSyncCheck) != 6000; }));
  const int interval = robot_.Model().TimerInterval(RobotTimer::kSyncCheck);
  EXPECT_GE(interval, 10000);
  EXPECT_LE(interval, 50000);
}

}  // namespace
}  // namespace qunbot::testing
