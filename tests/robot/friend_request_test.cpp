/*
 * Drives HandleFriendRequest through a table of cases against the fixture's fake window and
 * service. Each pass resets the records, then sets the enable box, the picture name and the
 * scripted accept and send results. It then checks the service calls, the stamp-free log lines and
 * the alert sound count.
 */
#include "robot/rules/friend_request.h"

#include "net/text_helpers.h"
#include "tests/robot/robot_fixture.h"

namespace qunbot::testing {
namespace {

using Strings = std::vector<std::string>;

class FriendRequestTest : public RobotFixture {
 protected:
  // A type-"37" message from "@new" carrying ticket-1; the accept call must pass both through as
  // "accept|@new|ticket-1".
  IncomingMessage Request() { return {"@new", "37", "", "ticket-1", "新朋友"}; }
};

TEST_F(FriendRequestTest, Cases) {
  // One picture has bytes and one is empty, so the table covers a present, a missing and an empty
  // file, each resolved as 图片/<name>.JPG.
  WriteFileBytes(runDir_ / std::filesystem::path(u8"图片/问候.JPG"), "JPEG");
  WriteFileBytes(runDir_ / std::filesystem::path(u8"图片/空.JPG"), "");
  view_.SetControlText("编辑框_好友文字", "谢谢添加我为好友！");
  struct Case {
    const char* name;
    bool enabled;
    std::string picture;
    int acceptResult;
    int sendResult;
    Strings calls;
    Strings log;
  } cases[] = {
      {"off: kept for the operator", false, "问候", 1, 1, {}, {"来自[新朋友]的加好友申请，未自动同意，等待处理\r\n"}},
      {"greeted", true, "问候", 1, 1,
       {"accept|@new|ticket-1", "image|@new|JPEG", "text|@new|谢谢添加我为好友！"},
       {"来自[新朋友]的加好友申请\r\n", "正在完成好友申请自动同意\r\n", "同意好友申请成功\r\n",
        "发送图片成功\r\n", "发送问候语成功\r\n"}},
      {"no picture name: nothing sent", true, "", 1, 1, {"accept|@new|ticket-1"},
       {"来自[新朋友]的加好友申请\r\n", "正在完成好友申请自动同意\r\n", "同意好友申请成功\r\n"}},
      {"missing file is not sent; failed greeting", true, "没有", 1, 0,
       {"accept|@new|ticket-1", "text|@new|谢谢添加我为好友！"},
       {"来自[新朋友]的加好友申请\r\n", "正在完成好友申请自动同意\r\n", "同意好友申请成功\r\n",
        "图片/没有.JPG 不存在，图片未发送\r\n", "发送图片失败\r\n", "发送问候语失败\r\n"}},
      {"empty file is not sent", true, "空", 1, 1, {"accept|@new|ticket-1", "text|@new|谢谢添加我为好友！"},
       {"来自[新朋友]的加好友申请\r\n", "正在完成好友申请自动同意\r\n", "同意好友申请成功\r\n",
        "图片/空.JPG 是空文件或无法读取，图片未发送\r\n", "发送图片失败\r\n", "发送问候语成功\r\n"}},
      {"refused", true, "问候", 0, 1, {"accept|@new|ticket-1"},
       {"来自[新朋友]的加好友申请\r\n", "正在完成好友申请自动同意\r\n", "同意好友申请失败\r\n"}},
  };
  // The cases show the greeting text is still sent when the picture fails, and that a refused
  // acceptance stops before any picture or text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_.ClearRecords();
    service_.ClearCalls();
    view_.SetChecked("选择框_好友", c.enabled);
    view_.SetControlText("编辑框_好友图片", c.picture);
    service_.acceptResult = c.acceptResult;
    service_.sendResult = c.sendResult;
    HandleFriendRequest(Env(), Request());
    EXPECT_EQ(service_.Calls(), c.calls);
    EXPECT_EQ(view_.LogTexts(), c.log);
    // The alert sounds once only when auto-accept is enabled, whatever the results.
    EXPECT_EQ(view_.Sounds(), c.enabled ? 1 : 0);
  }
  // Only the last balloon is checked; the last case is the refusal, which must raise the failure
  // balloon of kind 2.
  EXPECT_EQ(view_.Balloons().back(), (Balloon{"同意好友提示", "自动同意好友申请失败", 2}));
}

}  // namespace
}  // namespace qunbot::testing
