/*
 * Checks the two group commands that answer from the invitation store and the group's members:
 * "邀请查询" replies with the sender's invited, left and valid counts, and "邀请排行" replies with the
 * three inviters who have the most valid invitees. Each test inserts rows, sets the fake service's
 * member list and member data, sends a command, and compares the text calls and the log. An
 * invitee counts as valid while its name occurs in the member data, so each test picks that text
 * to decide who has left.
 */
#include "robot/rules/invite_stats.h"

#include "tests/robot/robot_fixture.h"

namespace qunbot::testing {
namespace {

using Strings = std::vector<std::string>;

class StatsTest : public RobotFixture {
 protected:
  // Every test starts with an open store, so the rows it inserts are what the commands read.
  void SetUp() override { OpenStore(); }
};

TEST_F(StatsTest, QueryCountsInvitedLeftAndValid) {
  // 甲's three rows in 群 are counted and the row in 别的群 is not; the row with an empty inviter is
  // what a sender without a member entry is counted under.
  for (const char* who : {"乙", "丙", "丁"}) store_.InsertInvitation("甲", who, "群", "d");
  store_.InsertInvitation("甲", "戊", "别的群", "d");
  store_.InsertInvitation("", "己", "群", "d");
  // 丙 has left; "丁" still occurs inside another member's name; backslashes are removed.
  service_.memberData["@@g"] = "{\"NickName\": \"乙\\\"}, {\"NickName\": \"老丁头\"}";
  // Only 甲 and 乙 have entries here, so the sender @gone finds no name and its reply begins with
  // the empty name.
  service_.members["@@g"] = {{"@jia", "阿甲", "甲"}, {"@yi", "阿乙", "乙"}};
  struct Case {
    std::string sender;  // a user name
    std::string reply;
  } cases[] = {
      {"@jia", "甲共邀请了3名好友加入本群，其中1退出了群，有效人数2"},
      {"@yi", "乙共邀请了0名好友加入本群，其中0退出了群，有效人数0"},
      {"@gone", "共邀请了1名好友加入本群，其中1退出了群，有效人数0"},  // asked about under ""
  };
  for (const Case& c : cases) {
    service_.ClearCalls();
    SendInviteQuery(Env(), Msg(Said(c.sender, "邀请查询")));
    EXPECT_EQ(service_.Calls(), Strings{"text|@@g|" + c.reply});
  }
  // The log line embeds the whole reply, so the first case's reply also builds the expected log.
  EXPECT_EQ(view_.LogTexts()[0], "发送给群【群】的邀请记录" + cases[0].reply + "成功\r\n");
  service_.sendResult = 0;
  view_.ClearRecords();
  SendInviteQuery(Env(), Msg(Said("@jia", "邀请查询")));
  EXPECT_EQ(view_.Balloons()[0].kind, 1);
  EXPECT_EQ(view_.LogTexts()[0], "发送给群【群】的邀请记录" + cases[0].reply + "失败\r\n");
}

TEST_F(StatsTest, RankingSortsOnDataAndLeavesTheMemberListAlone) {
  service_.members["@@g"] = {{"@a", "A", "甲"}, {"@b", "B", "乙"}, {"@c", "C", "丙"},
                             {"@d", "D", "丁"}};
  service_.memberData["@@g"] = "甲 乙 丙 丁 x1 x2 x3";
  // 乙 keeps x1 and x2 but gone has left, giving 2; 丁 keeps x3, giving 1; 甲's only row is in
  // another group, so 甲 scores 0, the same as 丙.
  for (const char* who : {"x1", "x2", "gone"}) store_.InsertInvitation("乙", who, "群", "d");
  store_.InsertInvitation("丁", "x3", "群", "d");
  store_.InsertInvitation("甲", "x1", "别的群", "d");
  const int row = view_.AppendRow("超级列表框_群成员", "1");
  view_.SetCellText("超级列表框_群成员", row, 6, "@@operator");

  // Among equal counts the list sort's order: 甲 before 丙 here.
  SendInviteRanking(Env(), Msg(Said("@a", "邀请排行")));
  EXPECT_EQ(service_.Calls(),
            Strings{"text|@@g|本群邀请排行榜\n1.乙邀请有效人数：2人\n2.丁邀请有效人数：1人\n3.甲邀请有效人数：0人"});
  // A single member-data fetch serves the counts of every member.
  EXPECT_EQ(service_.MemberDataCalls(), 1);
  EXPECT_EQ(view_.LogTexts(), Strings{"发送给群群的邀请排名成功\r\n"});
  EXPECT_EQ(view_.Balloons()[0].title, "邀请排名");
  // The sort runs apart from the view: the member list control keeps its one row and its cell
  // unchanged.
  const auto rows = view_.Rows("超级列表框_群成员");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].cells[6], "@@operator");

  // Every count equal: the members received last take the first places, the very last first.
  service_.ClearCalls();
  // With these rows gone every count is 0, and the descending sort puts equal values in reverse
  // order of arrival, so 丁 comes first.
  store_.DeleteInvitationsOf("乙", "群");
  store_.DeleteInvitationsOf("丁", "群");
  SendInviteRanking(Env(), Msg(Said("@a", "邀请排行")));
  EXPECT_EQ(service_.Calls(),
            Strings{"text|@@g|本群邀请排行榜\n1.丁邀请有效人数：0人\n2.丙邀请有效人数：0人\n3.乙邀请有效人数：0人"});
}

TEST_F(StatsTest, RankingOfASmallGroup) {
  service_.members["@@g"] = {{"@a", "A", "甲"}};
  service_.memberData["@@g"] = "甲";
  SendInviteRanking(Env(), Msg(Said("@a", "邀请排行")));
  // With fewer than three members the missing places still appear, with an empty name and an empty
  // count.
  EXPECT_EQ(service_.Calls(),
            Strings{"text|@@g|本群邀请排行榜\n1.甲邀请有效人数：0人\n2.邀请有效人数：人\n3.邀请有效人数：人"});
  service_.sendResult = 0;
  SendInviteRanking(Env(), Msg(Said("@a", "邀请排行")));
  EXPECT_EQ(view_.LogTexts().back(), "发送给群群的邀请排名失败\r\n");
  EXPECT_EQ(view_.Balloons().back().kind, 1);
}

// A member request that fails is asked once more; failing again, the command answers nothing (no
// empty places, no zero counts) and the log says why.
TEST_F(StatsTest, CommandsWhoseMembersCannotBeFetchedAnswerNothing) {
  store_.InsertInvitation("甲", "乙", "群", "d");
  struct Case {
    const char* name;
    bool members, data;
    std::string command;
    std::string log;
    int memberCalls, dataCalls;
  } cases[] = {
      {"ranking, no members", false, true, "邀请排行", "【群】获取群成员失败（已重试一次），未发送邀请排行\r\n", 2, 0},
      {"ranking, no member data", true, false, "邀请排行", "【群】获取群成员失败（已重试一次），未发送邀请排行\r\n", 1, 2},
      {"query, no members", false, true, "邀请查询", "【群】获取群成员失败（已重试一次），未回复邀请查询\r\n", 2, 0},
      {"query, no member data", true, false, "邀请查询", "【群】获取群成员失败（已重试一次），未回复邀请查询\r\n", 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeService service;
    if (c.members) service.members["@@g"] = {{"@a", "A", "甲"}};
    if (c.data) service.memberData["@@g"] = "甲 乙";
    view_.ClearRecords();
    // Each case gets its own service and environment over a snapshot of the model, so the
    // fixture's service_ call counts stay out of it.
    const RobotState state = context_.model.Snapshot();
    const RuleEnv env{context_, service, state};
    if (c.command == "邀请排行") {
      SendInviteRanking(env, Msg(Said("@a", c.command)));
    } else {
      SendInviteQuery(env, Msg(Said("@a", c.command)));
    }
    EXPECT_TRUE(service.Calls().empty());
    EXPECT_EQ(view_.LogTexts(), Strings{c.log});
    // A failed member request is asked twice and no data is requested; failed data follows one
    // good member request and is asked twice.
    EXPECT_EQ(service.MemberCalls(), c.memberCalls);
    EXPECT_EQ(service.MemberDataCalls(), c.dataCalls);
  }
}

TEST_F(StatsTest, CountValidInviteesMatchesTheRanking) {
  for (const char* who : {"x1", "x2", "gone"}) store_.InsertInvitation("乙", who, "群", "d");
  // The check is a substring search, so x1 and x2 are found even with no separator between them,
  // while gone is not.
  service_.memberData["@@g"] = "x1x2";
  EXPECT_EQ(CountValidInvitees(Env(), "乙", "@@g", "群"), 2);
  EXPECT_EQ(CountValidInvitees(Env(), "乙", "@@g", "别的群"), 0);
  service_.memberData["@@g"] = "";
  EXPECT_EQ(CountValidInvitees(Env(), "乙", "@@g", "群"), 0);
}

}  // namespace
}  // namespace qunbot::testing
