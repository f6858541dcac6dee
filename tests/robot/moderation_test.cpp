/*
 * Tests the moderation rules against the fixture's scripted service and test view: the keyword and
 * length checks, the link, picture and QR-code rules, the removal command, and the sender lookup.
 * Each case clears the view's records and the service's calls, then sets the controls. It calls
 * one rule on a GroupMessage with a fresh Env() snapshot, so control edits made just before count.
 * It then compares the service calls, log lines and balloons with what is expected.
 */
#include "robot/rules/moderation.h"

#include "tests/robot/robot_fixture.h"

namespace qunbot::testing {
namespace {

using Strings = std::vector<std::string>;

class ModerationTest : public RobotFixture {
 protected:
  void SetUp() override {
    OpenStore();
    view_.SetControlText("编辑框_违规", "因违规被移除群聊");
    view_.SetControlText("编辑框2", "招兼职\r\n招代理\r\n\r\n卖东西");
    view_.SetControlText("编辑框_字数", "200");
    // The third field is the name the log and notices use (甲 for @a). @b and @c share 乙, which
    // gives the removal command a name with two holders. @me is the robot's own user name, set by
    // the fixture.
    service_.members["@@g"] = {{"@a", "阿甲", "甲"}, {"@b", "阿乙", "乙"}, {"@c", "阿乙二", "乙"},
                               {"@me", "小助手", "小助手"}};
  }
};

// Ticking 选择框_踢人 turns on the length check inside CheckKeywords. With the limit at 200, 201 bytes
// are removed and exactly 200 are kept. A keyword only matches a whole message, not text inside a
// longer one.
TEST_F(ModerationTest, KeywordAndLengthRules) {
  struct Case {
    const char* name;
    std::string body;
    bool lengthBox;
    std::string sender;
    int removeResult;
    Strings calls;
    Strings log;
  } cases[] = {
      {"keyword", "招代理", false, "@a", 1,
       {"remove|@@g|@a", "text|@@g|发广告的因违规被移除群聊"},
       {"【群】删除群成员甲成功\r\n", "违规提示成功\r\n"}},
      {"inside a longer text", "我们招代理吗", false, "@a", 1, {}, {}},
      {"empty line is no keyword", "", false, "@a", 1, {}, {}},
      {"admin stays silent", "招代理", false, "@admin", 1, {}, {}},
      {"robot itself", "招代理", false, "@me", 1, {}, {}},
      {"over the limit itself", std::string(201, 'x'), true, "@a", 1,
       {"remove|@@g|@a", "text|@@g|字太多视为炸群的因违规被移除群聊"},
       {"【群】删除群成员甲成功\r\n", "违规提示成功\r\n"}},
      {"at the limit", std::string(200, 'x'), true, "@a", 1, {}, {}},
      // A refused removal is reported and announces nothing to the group.
      {"service refuses", "卖东西", false, "@a", 0, {"remove|@@g|@a"}, {"【群】删除群成员甲失败\r\n"}},
      {"a sender the member list lacks is named by user name", "招代理", false, "@zz", 1,
       {"remove|@@g|@zz", "text|@@g|发广告的因违规被移除群聊"},
       {"【群】删除群成员@zz成功\r\n", "违规提示成功\r\n"}},
  };
  // The admin list is rebuilt each pass with @admin as an admin of @@other only. The "admin stays
  // silent" case shows that an admin of any group is spared in @@g.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_.ClearRecords();
    service_.ClearCalls();
    view_.DeleteAllRows("超级列表框_管理员");
    view_.AddAdmin("@@other", "管", "@admin");
    view_.SetChecked("选择框_踢人", c.lengthBox);
    service_.removeResult = c.removeResult;
    CheckKeywords(Env(), Msg(Said(c.sender, c.body)));
    EXPECT_EQ(service_.Calls(), c.calls);
    EXPECT_EQ(view_.LogTexts(), c.log);
  }
  // With an empty notice text, only the removal is logged and no group text is sent. The balloon
  // carries the removal line at level 1.
  view_.ClearRecords();
  service_.removeResult = 1;
  view_.SetControlText("编辑框_违规", "");
  CheckKeywords(Env(), Msg(Said("@a", "招兼职")));
  EXPECT_EQ(view_.LogTexts(), Strings{"【群】删除群成员甲成功\r\n"});
  EXPECT_EQ(view_.Balloons(), (std::vector<Balloon>{{"踢人提示", "【群】删除群成员甲成功", 1}}));
}

// A line that is no valid pattern is said once, when its list is first used, and never matches.
TEST_F(ModerationTest, ABadKeywordLineIsLoggedOnceAndIgnored) {
  // The bad line "re:(招" matches nothing, not even the message "(招". The wildcard line "*加微信*"
  // removes the sender of "加微信吧". The three log lines are the pattern error (said once over three
  // uses), the removal and the notice.
  view_.SetControlText("编辑框2", "re:(招\r\n*加微信*");
  for (const char* body : {"招代理", "(招", "加微信吧"}) CheckKeywords(Env(), Msg(Said("@a", body)));
  EXPECT_EQ(service_.Calls(), (Strings{"remove|@@g|@a", "text|@@g|发广告的因违规被移除群聊"}));
  const Strings log = view_.LogTexts();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].rfind("关键字“re:(招”不是有效的正则表达式（missing ): (招）", 0), 0u) << log[0];
  EXPECT_EQ(log[1], "【群】删除群成员甲成功\r\n");
}

// A limit that is empty, no number or not above 0 switches both length checks off instead of
// removing every speaker; the log says so once for each such limit text.
TEST_F(ModerationTest, ALimitThatIsNoPositiveNumberSwitchesTheLengthChecksOff) {
  // Both CheckKeywords calls and the CheckMessageLength call in each pass produce a single log
  // line. The notice is keyed to the limit text, not to each check.
  view_.SetChecked("选择框_踢人", true);
  const char* notice = "字数限制“%s”不是大于0的数，不按字数踢人\r\n";
  auto said = [&](const std::string& limit) {
    char text[200];
    std::snprintf(text, sizeof text, notice, limit.c_str());
    return std::string(text);
  };
  for (const std::string limit : {"", "0", "abc", "-5"}) {
    SCOPED_TRACE(limit);
    view_.ClearRecords();
    service_.ClearCalls();
    view_.SetControlText("编辑框_字数", limit);
    CheckKeywords(Env(), Msg(Said("@a", "大家好")));
    CheckKeywords(Env(), Msg(Said("@b", std::string(900, 'x'))));
    CheckMessageLength(Env(), Msg(Said("@a", std::string(900, 'x'))));
    EXPECT_TRUE(service_.Calls().empty());
    EXPECT_EQ(view_.LogTexts(), Strings{said(limit)});
  }
  // A good limit works again, and a bad one after it is reported again.
  view_.ClearRecords();
  view_.SetControlText("编辑框_字数", "5");
  CheckKeywords(Env(), Msg(Said("@a", "大家好大家好")));
  EXPECT_EQ(service_.Calls().front(), "remove|@@g|@a");
  // Setting the empty limit again after the good limit 5 brings its notice back. The notice is
  // tied to a change of the limit text, not said once ever.
  view_.SetControlText("编辑框_字数", "");
  CheckKeywords(Env(), Msg(Said("@b", "大家好大家好")));
  EXPECT_EQ(view_.LogTexts().back(), said(""));
}

TEST_F(ModerationTest, ARemovedMemberLeavesTheMemberList) {
  for (const auto& [user, group] : {std::pair{"@a", "@@g"}, {"@b", "@@g"}, {"@a", "@@other"}}) {
    // Column 3 holds the user name and column 6 the group. Removing @a from @@g drops only the row
    // that matches both, so @a's row for @@other stays.
    const int row = view_.AppendRow("超级列表框_群成员", "1");
    view_.SetCellText("超级列表框_群成员", row, 3, user);
    view_.SetCellText("超级列表框_群成员", row, 6, group);
  }
  KickLinkSender(Env(), Msg(Said("@a", "<msg/>")));
  std::vector<std::string> left;
  for (const auto& row : view_.Rows("超级列表框_群成员")) left.push_back(row.cells[3] + row.cells[6]);
  EXPECT_EQ(left, (Strings{"@b@@g", "@a@@other"}));
}

// The notice names the member as the group shows it, never by the internal user name.
TEST_F(ModerationTest, StandAloneLengthRuleUsesTwiceTheLimitAndNamesTheMember) {
  // The standalone rule allows twice the limit: 400 bytes at a limit of 200 pass, and 401 are
  // removed. sendResult 0 makes the notice fail. That failure is logged, shown in a level-2
  // balloon and sounded once. The notice names the member as @甲.
  CheckMessageLength(Env(), Msg(Said("@a", std::string(400, 'x'))));
  EXPECT_TRUE(service_.Calls().empty());
  service_.sendResult = 0;
  CheckMessageLength(Env(), Msg(Said("@a", std::string(401, 'x'))));
  EXPECT_EQ(service_.Calls(), (Strings{"remove|@@g|@a", "text|@@g|@甲因违规被移除群聊"}));
  EXPECT_EQ(view_.LogTexts(), (Strings{"【群】删除字数过多的群成员甲成功\r\n", "违规提示失败\r\n"}));
  EXPECT_EQ(view_.Balloons(), (std::vector<Balloon>{{"踢人提示", "【群】删除字数过多的群成员甲成功", 1},
                                                      {"违规提示提示", "违规提示失败", 2}}));
  EXPECT_EQ(view_.Sounds(), 1);
}

// Each media rule has its own wording. An admin, or the robot itself, is reported as an admin at
// balloon level 2 and not removed. A refused removal gives a level-2 balloon and no notice.
TEST_F(ModerationTest, MediaRulesWithTheirOwnTexts) {
  using Rule = void (*)(const RuleEnv&, const GroupMessage&);
  struct Case {
    Rule rule;
    std::string sender;
    int removeResult;
    Strings log;
    std::vector<Balloon> balloons;
  } cases[] = {
      {KickLinkSender, "@a", 1, {"【群】删除发链接的群成员甲成功\r\n", "违规提示成功\r\n"},
       {{"踢人提示", "【群】删除发链接的群成员甲成功", 1}, {"违规提示", "违规提示成功", 1}}},
      {KickLinkSender, "@admin", 1, {"发链接的为管理员\r\n"}, {{"违规提示提示", "发链接的为管理员", 2}}},
      {KickPictureSender, "@a", 0, {"【群】删除发图片的群成员甲失败\r\n"},
       {{"踢人提示", "【群】删除发图片的群成员甲失败", 2}}},
      {KickPictureSender, "@me", 1, {"发图片的为管理员\r\n"}, {{"违规提示提示", "发图片的为管理员", 2}}},
      {KickQrCodeSender, "@a", 1, {"【群】删除发二维码的群成员甲成功\r\n", "违规提示成功\r\n"},
       {{"踢人提示", "【群】删除发二维码的群成员甲成功", 1}, {"违规提示", "违规提示成功", 1}}},
      {KickQrCodeSender, "@a", 0, {"【群】删除二维码的群成员甲失败\r\n"},
       {{"踢人提示", "【群】删除发二维码的群成员甲失败", 2}}},
      {KickQrCodeSender, "@admin", 1, {"发二维码的为管理员\r\n"},
       {{"违规提示提示", "发二维码的为管理员", 2}}},
  };
  view_.AddAdmin("@@other", "管", "@admin");
  for (const Case& c : cases) {
    view_.ClearRecords();
    service_.removeResult = c.removeResult;
    c.rule(Env(), Msg(Said(c.sender, "<msg/>")));
    EXPECT_EQ(view_.LogTexts(), c.log);
    EXPECT_EQ(view_.Balloons(), c.balloons);
  }
}

TEST_F(ModerationTest, RemovalCommand) {
  struct Case {
    const char* name;
    bool enabled;
    std::string requester;
    std::string target;
    Strings calls;
    Strings log;
  } cases[] = {
      {"disabled", false, "@boss", "乙", {}, {}},
      {"non-admin", true, "@a", "张三", {}, {"非群管理人员请求删除群成员张三\r\n"}},
      {"admin of another group", true, "@other", "乙", {}, {"非群管理人员请求删除群成员乙\r\n"}},
      {"first removable of the name", true, "@boss", "乙", {"remove|@@g|@c"},
       {"【群】删除群成员乙成功\r\n"}},
      {"the robot itself", true, "@boss", "小助手", {}, {}},
      {"nobody of that name", true, "@boss", "丙", {}, {}},
  };
  // Only @boss is an admin of @@g. @other's admin role in @@x does not let it command a removal
  // here. @b being an admin of @@x protects it, so the target 乙 resolves to @c. The robot's own
  // name, or a name nobody has, gives no call and no log.
  view_.AddAdmin("@@g", "老板", "@boss");
  view_.AddAdmin("@@x", "其他", "@other");
  view_.AddAdmin("@@x", "乙", "@b");  // an admin elsewhere is protected here too
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_.ClearRecords();
    service_.ClearCalls();
    view_.SetChecked("选择框_口令踢人", c.enabled);
    KickByCommand(Env(), Msg(Said(c.requester, "@" + c.target + "?踢")));
    EXPECT_EQ(service_.Calls(), c.calls);
    EXPECT_EQ(view_.LogTexts(), c.log);
  }
}

TEST_F(ModerationTest, LookupSenderName) {
  EXPECT_EQ(LookupSenderName(Env(), Msg(Said("@b", "邀请查询"))), "乙");
  EXPECT_EQ(LookupSenderName(Env(), Msg(Said("@zz", "邀请查询"))), "");
  EXPECT_TRUE(view_.LogTexts().empty());
  // A member list that cannot be fetched (asked twice) is no empty answer: the log says so.
  EXPECT_EQ(LookupSenderName(Env(), Msg(Said("@b", "邀请查询"), "@@none")), std::nullopt);
  // The count of 4 is one fetch each for the two earlier lookups plus two tries for @@none, whose
  // member list cannot be fetched.
  EXPECT_EQ(service_.MemberCalls(), 4);
  EXPECT_EQ(view_.LogTexts(), Strings{"【群】获取群成员失败（已重试一次），未回复邀请查询\r\n"});
}

}  // namespace
}  // namespace qunbot::testing
