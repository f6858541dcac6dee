#include "schedule/timed_broadcast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <thread>

#include "net/text_helpers.h"
#include "robot/message_loop.h"
#include "robot/robot_context.h"
#include "tests/robot/fake_service.h"
#include "tests/robot/fake_window.h"

namespace qunbot::testing {
namespace {

using Strings = std::vector<std::string>;

class BroadcastTest : public ::testing::Test {
 protected:
  BroadcastTest() {
    std::random_device random;
    runDir_ = std::filesystem::temp_directory_path() /
              ("qunbot-broadcast-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(runDir_ / std::filesystem::path(u8"图片"));
    WriteFileBytes(runDir_ / std::filesystem::path(u8"图片/定时.JPG"), "JPEG-T");
    context_.window = &window_;
    context_.runDir = runDir_;
    context_.ownUserName.Set("@me");
    window_.AddGroup("一群", "@@1", true);
    window_.AddGroup("二群", "@@2", false);
    window_.AddGroup("三群", "@@3", true);
    window_.SetControlText("编辑框_定时图片", "定时");
    window_.SetControlText("编辑框_定时文字", "每日提醒");
  }
  ~BroadcastTest() override {
    StopMessageLoop(context_);
    std::filesystem::remove_all(runDir_);
  }

  std::filesystem::path runDir_;
  FakeWindow window_;
  FakeService service_;
  RobotContext context_;
};

TEST_F(BroadcastTest, EachTickedGroupGetsPictureThenText) {
  RunTimedBroadcast(context_, service_);
  EXPECT_EQ(service_.Calls(), (Strings{"image|@@1|JPEG-T", "text|@@1|每日提醒", "image|@@3|JPEG-T",
                                       "text|@@3|每日提醒"}));
  EXPECT_EQ(window_.LogTexts(), (Strings{"发送图片成功\r\n", "发送问候语成功\r\n", "发送图片成功\r\n",
                                         "发送问候语成功\r\n"}));
  EXPECT_FALSE(IsMessageLoopRunning());  // no loop was running, none is started

  // An empty picture name sends no empty picture: the log says why and the failure follows; the
  // text is still sent, and its failure reported.
  window_.ClearRecords();
  service_.ClearCalls();
  service_.sendResult = 0;
  window_.SetControlText("编辑框_定时图片", "");
  window_.SetControlText("编辑框_定时文字", "");
  RunTimedBroadcast(context_, service_);
  EXPECT_EQ(service_.Calls(), (Strings{"text|@@1|", "text|@@3|"}));
  EXPECT_EQ(window_.LogTexts()[0], "没有填写图片名称，图片未发送\r\n");
  EXPECT_EQ(window_.Balloons()[0], (Balloon{"邀请人上限提示", "发送图片失败", 2}));
  EXPECT_EQ(window_.Balloons()[1], (Balloon{"邀请人上限提示", "发送问候语失败", 2}));
}

TEST_F(BroadcastTest, StopsAndRestartsTheLoopLosingNoMessage) {
  window_.SetChecked("选择框_关键字踢人", true);
  window_.SetControlText("编辑框2", "广告");
  Strings removals;
  for (int batch = 0; batch < 2; ++batch) {
    std::vector<IncomingMessage> messages;
    for (int i = 0; i < 4; ++i) {
      const std::string sender = "@m" + std::to_string(batch) + std::to_string(i);
      messages.push_back({"@@1", "1", sender + ":<br/>广告", "", ""});
      removals.push_back("remove|@@1|" + sender);
    }
    service_.Queue(messages);
  }
  StartMessageLoop(context_, service_);
  while (service_.Calls().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  ASSERT_TRUE(StartTimedBroadcast(context_, service_));
  EXPECT_FALSE(StartTimedBroadcast(context_, service_));  // one broadcast at a time
  while (TimedBroadcastRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(IsMessageLoopRunning());
  for (int i = 0; i < 1000 && service_.Calls().size() < removals.size() + 4; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  StopMessageLoop(context_);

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

}  // namespace
}  // namespace qunbot::testing
