#include "robot/rules/invitations.h"

#include "robot/moderation/member_roster.h"
#include "tests/robot/robot_fixture.h"

namespace qunbot::testing {
namespace {

using Strings = std::vector<std::string>;

class InvitePolicyTest : public RobotFixture {
 protected:
  void SetUp() override {
    view_.SetControlText("编辑框_违规", "因违规被移除群聊");
    // Before the notice: 张三, two members shown as 李四, 王五, the robot, the boss (an admin here)
    // and 丙 (an admin of another group).
    before_ = {{"@z", "张三", "张三"}, {"@l1", "阿四", "李四"},     {"@l2", "阿四二", "李四"},
               {"@w", "王五", "王五"}, {"@me", "小助手", "小助手"}, {"@boss", "老板", "老板"},
               {"@bing", "丙", "丙"}};
    view_.AddAdmin("@@g", "老板", "@boss");
    view_.AddAdmin("@@other", "丙", "@bing");
  }
  // The members fetched for a notice: those before it, then the newcomers, as the service lists
  // them (the newest last); the roster knew `before_` unless `rosterKnown` is false.
  JoinedMembers Joined(const std::vector<MemberInfo>& newcomers, bool rosterKnown = true,
                       const std::string& notice = "") {
    JoinedMembers joined;
    joined.members = before_;
    joined.members.insert(joined.members.end(), newcomers.begin(), newcomers.end());
    std::set<std::string> names;
    for (const MemberInfo& m : before_) names.insert(m.UserName);
    joined.rosterKnown = rosterKnown;
    joined.newcomers = Newcomers(joined.members, rosterKnown ? std::optional(names) : std::nullopt);
    joined.invitees = NewcomersNamed(joined.newcomers, InvitedNames(notice));
    return joined;
  }
  int Enforce(const std::string& notice, const std::vector<MemberInfo>& newcomers,
              bool rosterKnown = true) {
    return Enforce(notice, Joined(newcomers, rosterKnown, notice));
  }
  int Enforce(const std::string& notice, const std::optional<JoinedMembers>& joined) {
    return EnforceInvitePolicy(Env().ForGroup("群"), Msg(notice, "@@g", "群", "10000"), notice,
                               joined);
  }
  std::vector<MemberInfo> before_;
};

TEST_F(InvitePolicyTest, RecordsInvitationsByTheRobotAndByAdmins) {
  EXPECT_EQ(Enforce("你邀请李四加入了群聊", std::vector<MemberInfo>{}), 1);
  EXPECT_EQ(Enforce("小助手邀请李四加入了群聊", std::vector<MemberInfo>{}), 1);
  EXPECT_EQ(view_.Sounds(), 2);
  EXPECT_TRUE(view_.Balloons().empty());

  EXPECT_EQ(Enforce("老板邀请李四加入了群聊", std::nullopt),
            1);  // recorded even when the members failed
  EXPECT_EQ(view_.LogTexts(), Strings{"【群】老板邀请李四加入了群聊\r\n"});
  ASSERT_EQ(view_.Balloons().size(), 1u);
  EXPECT_EQ(view_.Balloons()[0].title, "新成员");
  EXPECT_TRUE(service_.Calls().empty());
}

// Invitees are removed by who they are: the newest newcomer of each name, never an older member of
// the same name, never an admin; when the robot cannot tell, nobody.
TEST_F(InvitePolicyTest, RemovesTheInvitedNewcomersOnly) {
  struct Case {
    const char* name;
    std::string notice;
    std::vector<MemberInfo> newcomers;
    bool rosterKnown;
    bool doubleKick;
    int result;
    Strings calls;
    std::string lastLog;
  } cases[] = {
      {"a namesake of an older member: only the newcomer",
       "张三邀请李四加入了群聊",
       {{"@l3", "李四", "李四"}},
       true,
       false,
       0,
       {"remove|@@g|@l3", "text|@@g|@李四因违规被移除群聊"},
       "违规提示成功\r\n"},
      {"a namesake of an admin: only the newcomer",
       "张三邀请丙加入了群聊",
       {{"@bing2", "丙", "丙"}},
       true,
       false,
       0,
       {"remove|@@g|@bing2", "text|@@g|@丙因违规被移除群聊"},
       "违规提示成功\r\n"},
      {"several invitees, an older namesake stays",
       "张三邀请王五、戊加入了群聊",
       {{"@w2", "王五", "王五"}, {"@wu", "戊", "戊"}},
       true,
       false,
       0,
       {"remove|@@g|@w2", "text|@@g|@王五因违规被移除群聊", "remove|@@g|@wu",
        "text|@@g|@戊因违规被移除群聊"},
       "违规提示成功\r\n"},
      {"two newcomers of one name, named twice",
       "张三邀请甲、甲加入了群聊",
       {{"@j1", "甲", "甲"}, {"@j2", "甲", "甲"}},
       true,
       false,
       0,
       {"remove|@@g|@j2", "text|@@g|@甲因违规被移除群聊", "remove|@@g|@j1",
        "text|@@g|@甲因违规被移除群聊"},
       "违规提示成功\r\n"},
      {"no newcomer of that name",
       "张三邀请李四加入了群聊",
       {},
       true,
       false,
       0,
       {},
       "【群】找不到新入群的李四，分不清被邀请的是哪位成员，未移除\r\n"},
      {"no roster from before",
       "张三邀请李四加入了群聊",
       {{"@l3", "李四", "李四"}},
       false,
       false,
       0,
       {},
       "【群】没有这次邀请之前的群成员名单，分不清被邀请的是哪位成员，未移除\r\n"},
      {"and the inviter",
       "张三邀请己加入了群聊",
       {{"@ji", "己", "己"}},
       true,
       true,
       0,
       {"remove|@@g|@ji", "text|@@g|@己因违规被移除群聊", "remove|@@g|@z",
        "text|@@g|@张三因违规被移除群聊"},
       "违规提示成功\r\n"},
      {"an inviter two older members are named",
       "李四邀请己加入了群聊",
       {{"@ji", "己", "己"}},
       true,
       true,
       0,
       {"remove|@@g|@ji", "text|@@g|@己因违规被移除群聊"},
       "【群】有2名群成员叫李四，分不清邀请人是哪位，未移除\r\n"},
      {"a newcomer named as the robot",
       "张三邀请小助手加入了群聊",
       {{"@x", "小助手", "小助手"}},
       true,
       true,
       1,
       {},
       "【群】群成员小助手不可踢\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_.ClearRecords();
    service_.ClearCalls();
    view_.SetChecked("选择框_双踢", c.doubleKick);
    EXPECT_EQ(Enforce(c.notice, c.newcomers, c.rosterKnown), c.result);
    EXPECT_EQ(service_.Calls(), c.calls);
    ASSERT_FALSE(view_.LogTexts().empty());
    EXPECT_EQ(view_.LogTexts().back(), c.lastLog);
  }
}

TEST_F(InvitePolicyTest, ReportsEachStepAndAnnouncesOnlyConfirmedRemovals) {
  view_.SetChecked("选择框_双踢", true);
  view_.AddAdmin("@@x", "王五", "@w");  // the inviter is protected as an admin elsewhere
  service_.removeResult = 0;
  EXPECT_EQ(Enforce("王五邀请己加入了群聊", {{"@ji", "己", "己"}}), 0);
  EXPECT_EQ(view_.LogTexts(),
            (Strings{"【群】王五邀请己加入了群聊邀请人为非管理员\r\n", "【群】删除群成员己失败\r\n",
                     "【群】群成员王五不可踢\r\n"}));
  EXPECT_EQ(service_.Calls(), Strings{"remove|@@g|@ji"});  // refused: no notice
  auto balloons = view_.Balloons();
  ASSERT_EQ(balloons.size(), 3u);
  EXPECT_EQ(balloons[1], (Balloon{"自动回复提示", "【群】删除群成员己失败", 2}));
  EXPECT_EQ(balloons[2], (Balloon{"自动回复提示", "【群】群成员王五不可踢", 2}));

  view_.ClearRecords();
  service_.ClearCalls();
  EXPECT_EQ(Enforce("张三邀请李四加入了群聊", std::nullopt),
            0);  // no members: nobody removed, not recorded
  EXPECT_TRUE(service_.Calls().empty());
}

// The handling of a join notice fetches the members once (twice when the first request fails),
// tells the newcomers from the roster and keeps the list as the next roster.
TEST_F(InvitePolicyTest, JoinedMembersComeFromTheRosterAndBecomeIt) {
  service_.members["@@g"] = before_;
  const GroupMessage message = Msg("\"张三\"邀请\"李四\"加入了群聊", "@@g", "群", "10000");
  const std::string notice = "张三邀请李四加入了群聊";
  auto joined = FetchJoinedMembers(Env(), message, notice, "未处理这次邀请");
  ASSERT_TRUE(joined);
  EXPECT_FALSE(joined->rosterKnown);
  // Two joins in one batch: the first notice finds its own newcomer, the second one the other.
  service_.members["@@g"].push_back({"@l3", "李四", "李四"});
  service_.members["@@g"].push_back({"@x", "戊", "戊"});
  joined = FetchJoinedMembers(Env(), message, notice, "未处理这次邀请");
  ASSERT_TRUE(joined);
  EXPECT_TRUE(joined->rosterKnown);
  ASSERT_EQ(joined->newcomers.size(), 2u);
  EXPECT_EQ(joined->newcomers[0].UserName, "@x");  // the newest first
  ASSERT_EQ(joined->invitees.size(), 1u);
  EXPECT_EQ(joined->invitees[0]->UserName, "@l3");
  joined = FetchJoinedMembers(Env(), message, "张三邀请戊加入了群聊", "未处理这次邀请");
  ASSERT_EQ(joined->newcomers.size(), 1u);
  EXPECT_EQ(joined->invitees[0]->UserName, "@x");

  service_.members["@@g"].clear();
  EXPECT_FALSE(FetchJoinedMembers(Env(), message, notice, "未处理这次邀请"));
  EXPECT_EQ(view_.LogTexts().back(), "【群】获取群成员失败（已重试一次），未处理这次邀请\r\n");
}

}  // namespace
}  // namespace qunbot::testing
