#include "robot/rules/invitations.h"

#include "tests/robot/robot_fixture.h"

namespace qunbot::testing {
namespace {

using Strings = std::vector<std::string>;

class InvitePolicyTest : public RobotFixture {
 protected:
  void SetUp() override {
    view_.SetControlText("编辑框_违规", "因违规被移除群聊");
    service_.members["@@g"] = {{"@z", "张三", "张三"},   {"@l1", "阿四", "李四"},
                               {"@l2", "阿四二", "李四"}, {"@w", "王五", "王五"},
                               {"@me", "小助手", "小助手"}, {"@boss", "老板", "老板"}};
    view_.AddAdmin("@@g", "老板", "@boss");
    view_.AddAdmin("@@other", "张三", "@zz");
  }
};

TEST_F(InvitePolicyTest, RecordsInvitationsByTheRobotAndByAdmins) {
  EXPECT_EQ(EnforceInvitePolicy(Env(), "@@g", "你邀请李四加入了群聊", "群"), 1);
  EXPECT_EQ(EnforceInvitePolicy(Env(), "@@g", "小助手邀请李四加入了群聊", "群"), 1);
  EXPECT_EQ(view_.Sounds(), 2);
  EXPECT_TRUE(view_.Balloons().empty());
  EXPECT_EQ(service_.MemberCalls(), 0);

  EXPECT_EQ(EnforceInvitePolicy(Env(), "@@g", "老板邀请李四加入了群聊", "群"), 1);
  EXPECT_EQ(view_.LogTexts(), Strings{"【群】老板邀请李四加入了群聊\r\n"});
  ASSERT_EQ(view_.Balloons().size(), 1u);
  EXPECT_EQ(view_.Balloons()[0].title, "新成员");
  EXPECT_TRUE(service_.Calls().empty());
}

TEST_F(InvitePolicyTest, RemovesTheInviteesOfANonAdmin) {
  struct Case {
    const char* name;
    std::string notice;
    bool doubleKick;
    int result;
    Strings calls;
  } cases[] = {
      // An admin of another group only: every member shown as 李四 goes.
      {"one invitee", "张三邀请李四加入了群聊", false, 0,
       {"remove|@@g|@l1", "text|@@g|阿四因违规被移除群聊", "remove|@@g|@l2",
        "text|@@g|阿四二因违规被移除群聊"}},
      {"several invitees by nickname", "张三邀请阿四、王五、丙加入了群聊", false, 0,
       {"remove|@@g|@l1", "text|@@g|阿四因违规被移除群聊", "remove|@@g|@w",
        "text|@@g|王五因违规被移除群聊"}},
      {"and the inviter", "张三邀请王五加入了群聊", true, 0,
       {"remove|@@g|@w", "text|@@g|王五因违规被移除群聊", "remove|@@g|@z",
        "text|@@g|张三因违规被移除群聊"}},
      {"the robot among the invitees", "张三邀请小助手加入了群聊", true, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_.ClearRecords();
    service_.ClearCalls();
    view_.SetChecked("选择框_双踢", c.doubleKick);
    EXPECT_EQ(EnforceInvitePolicy(Env(), "@@g", c.notice, "群"), c.result);
    EXPECT_EQ(service_.Calls(), c.calls);
  }
}

TEST_F(InvitePolicyTest, ReportsEachStep) {
  view_.SetChecked("选择框_双踢", true);
  view_.AddAdmin("@@x", "王五", "@w");  // the inviter is protected as an admin elsewhere
  service_.removeResult = 0;
  EXPECT_EQ(EnforceInvitePolicy(Env(), "@@g", "王五邀请张三加入了群聊", "群"), 0);
  EXPECT_EQ(view_.LogTexts(),
            (Strings{"【群】王五邀请张三加入了群聊邀请人为非管理员\r\n", "【群】删除群成员张三失败\r\n",
                     "违规提示成功\r\n", "【群】群成员王五不可踢\r\n"}));
  auto balloons = view_.Balloons();
  ASSERT_EQ(balloons.size(), 4u);
  EXPECT_EQ(balloons[1], (Balloon{"自动回复提示", "【群】删除群成员张三失败", 2}));
  EXPECT_EQ(balloons[3], (Balloon{"自动回复提示", "【群】群成员王五不可踢", 2}));

  view_.ClearRecords();
  EXPECT_EQ(EnforceInvitePolicy(Env(), "@@g", "张三邀请小助手加入了群聊", "群"), 1);
  EXPECT_EQ(view_.LogTexts().back(), "【群】群成员小助手不可踢\r\n");
  EXPECT_EQ(view_.Sounds(), 1);

  service_.members["@@g"].clear();  // no member data: nobody removed, not recorded
  EXPECT_EQ(EnforceInvitePolicy(Env(), "@@g", "张三邀请李四加入了群聊", "群"), 0);
}

}  // namespace
}  // namespace qunbot::testing
