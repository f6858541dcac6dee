#include "robot/rules/invitations.h"

#include "net/text_helpers.h"
#include "tests/robot/robot_fixture.h"

namespace qunbot::testing {
namespace {

using Strings = std::vector<std::string>;

class RecordTest : public RobotFixture {
 protected:
  void SetUp() override { OpenStore(); }
  Strings Rows() {
    Strings rows;
    store_.ForEachInvitation([&](const std::string& a, const std::string& b, const std::string& g,
                                 const std::string&) {
      rows.push_back(a + "|" + b + "|" + g);
      return true;
    });
    return rows;
  }
};

TEST_F(RecordTest, RecordsNewInviteesAndSkipsDuplicates) {
  EXPECT_EQ(RecordInvitation(Env(), "张三邀请李四加入了群聊", "@@g", "群", 0, 0), "1--1");
  EXPECT_EQ(RecordInvitation(Env(), "张三邀请李四加入了群聊", "@@g", "群", 1, 1), "1--1");
  EXPECT_EQ(view_.LogTexts(), (Strings{"微信群【群】张三邀请李四加入了群聊\r\n",
                                         "微信群【群】张三邀请李四加入了群聊为重复邀请未记录\r\n"}));
  EXPECT_EQ(view_.Balloons()[1].title, "新人提示");

  // Several invitees: a duplicate in any group; the same name twice in one notice records twice.
  store_.InsertInvitation("张三", "王五", "别的群", "d");
  view_.ClearRecords();
  EXPECT_EQ(RecordInvitation(Env(), "张三邀请王五、赵六、赵六加入了群聊", "@@g", "群", 1, 1), "3--3");
  EXPECT_EQ(view_.LogTexts(),
            (Strings{"张三邀请王五加入了群聊【群】的邀请为重复邀请，未记录\r\n",
                     "微信群【群】张三邀请赵六加入了群聊\r\n", "微信群【群】张三邀请赵六加入了群聊\r\n"}));
  EXPECT_EQ(Rows(), (Strings{"张三|李四|群", "张三|王五|别的群", "张三|赵六|群", "张三|赵六|群"}));

  // One invitee: a row of another group met first lets it be recorded again.
  EXPECT_EQ(RecordInvitation(Env(), "张三邀请王五加入了群聊", "@@g", "群", 0, 0), "1--1");
  EXPECT_EQ(RecordInvitation(Env(), "张三邀请王五加入了群聊", "@@g", "群", 0, 0), "1--1");
}

// A row that cannot be written now is kept for later (robot/files/join_backlog.h), reported as
// such and counted, for one and for several invitees (here the database is closed).
TEST_F(RecordTest, AnUnwrittenRowIsKeptReportedAndCounted) {
  store_.CloseInvitationStore();
  EXPECT_EQ(RecordInvitation(Env(), "张三邀请李四加入了群聊", "@@g", "群", 4, 1), "5--2");
  EXPECT_EQ(RecordInvitation(Env(), "张三邀请王五、赵六加入了群聊", "@@g", "群", 5, 2), "7--4");
  EXPECT_EQ(
      view_.LogTexts(),
      (Strings{"微信群【群】张三邀请李四加入了群聊暂未写入数据库，已暂存，数据库恢复后补记\r\n",
               "微信群【群】张三邀请王五加入了群聊暂未写入数据库，已暂存，数据库恢复后补记\r\n",
               "微信群【群】张三邀请赵六加入了群聊暂未写入数据库，已暂存，数据库恢复后补记\r\n"}));
  ASSERT_EQ(view_.Balloons().size(), 3u);
  for (const auto& balloon : view_.Balloons()) {
    EXPECT_EQ(balloon.title, "新人提示");
    EXPECT_EQ(balloon.kind, 2);
  }
  EXPECT_EQ(context_.keptJoins.Size(), 3u);
}

TEST_F(RecordTest, WelcomeAndEveryNJoinsMessages) {
  WriteFileBytes(runDir_ / std::filesystem::path(u8"图片/欢迎.JPG"), "JPEG-WELCOME");
  view_.SetChecked("选择框_新人", true);
  view_.SetControlText("编辑框_新人图片", "欢迎");
  view_.SetControlText("编辑框_新人文字", "欢迎新朋友");
  view_.SetChecked("选择框_人数", true);
  view_.SetControlText("编辑框_人数", "2");
  view_.SetControlText("编辑框_人数文字", "又来两位");

  EXPECT_EQ(RecordInvitation(Env(), "甲邀请乙加入了群聊", "@@g", "群", 0, 0), "1--1");
  EXPECT_EQ(service_.Calls(), (Strings{"image|@@g|JPEG-WELCOME", "text|@@g|欢迎新朋友"}));
  service_.ClearCalls();
  // Since-last reaches 3 >= 2: the per-N message goes out and the count starts again at 0.
  EXPECT_EQ(RecordInvitation(Env(), "甲邀请丙、丁加入了群聊", "@@g", "群", 1, 1), "3--0");
  EXPECT_EQ(service_.Calls(), (Strings{"image|@@g|JPEG-WELCOME", "text|@@g|欢迎新朋友",
                                       "text|@@g|又来两位"}));

  // A missing picture is not sent and says which file; a failed send is reported; no number means
  // every notice.
  service_.ClearCalls();
  view_.ClearRecords();
  service_.sendResult = 0;
  view_.SetControlText("编辑框_新人图片", "没有");
  view_.SetControlText("编辑框_人数", "x");
  EXPECT_EQ(RecordInvitation(Env(), "甲邀请乙加入了群聊", "@@g", "群", 3, 0), "3--0");
  EXPECT_EQ(service_.Calls(), (Strings{"text|@@g|欢迎新朋友", "text|@@g|又来两位"}));
  EXPECT_EQ(view_.LogTexts(),
            (Strings{"微信群【群】甲邀请乙加入了群聊为重复邀请未记录\r\n", "图片/没有.JPG 不存在，图片未发送\r\n",
                     "发送图片失败\r\n", "发送问候语失败\r\n", "发送问候语失败\r\n"}));
  EXPECT_EQ(view_.Balloons().back(), (Balloon{"邀请人上限提示", "发送问候语失败", 2}));

  // An empty welcome picture name: no welcome at all.
  service_.ClearCalls();
  view_.SetControlText("编辑框_新人图片", "");
  view_.SetChecked("选择框_人数", false);
  RecordInvitation(Env(), "甲邀请戊加入了群聊", "@@g", "群", 0, 0);
  EXPECT_TRUE(service_.Calls().empty());
}

}  // namespace
}  // namespace qunbot::testing
