// The moderation an operator reaches for, end to end against the simulator: who an invitation
// removes, what a failed member request does, a group's own values, warnings (across a restart),
// the whitelist, the blacklist, flooding, and the removal record read back by mdbtools.
#include "robot/moderation/member_roster.h"
#include "robot/robot.h"
#include "robot/rules/group_dispatch.h"
#include "tests/robot/sim_robot.h"
#include "tests/storage/table_readers.h"

namespace qunbot::testing {
namespace {

using Strings = std::vector<std::string>;

sim::Fault FailMemberRequests(int count) {
  sim::Fault fault;
  fault.kind = sim::FaultKind::kErrorRet;
  fault.pathContains = "webwxbatchgetcontact";
  fault.ret = 1;
  fault.count = count;
  return fault;
}

std::vector<std::string> RemovedUsers(sim::ChatSim& sim) {
  std::vector<std::string> users;
  for (const auto& removed : sim.RemovedMembers()) users.push_back(removed.member);
  return users;
}

bool InGroup(sim::ChatSim& sim, const std::string& group, const std::string& user) {
  for (const auto& member : sim.Members(group)) {
    if (member.userName == user) return true;
  }
  return false;
}

// The two cases: an admin who shares the invitee's name, an older member who shares one.
TEST_F(SimRobotTest, AnInvitationRemovesTheNewcomersNeverAnOlderNamesakeOrAnAdmin) {
  view_.SetChecked("选择框_禁止", true);
  view_.AddAdmin(group_, "丙", "@m3");                 // the admin 丙
  sim_->AddMember(group_, {"@d", U8(u8"丁"), "", 0});  // the older 丁
  PrimeRosters(context_, *service_);
  const Strings newBing = sim_->InjectInvitation(group_, U8(u8"甲"), {U8(u8"丙")});
  const Strings newDingWu = sim_->InjectInvitation(group_, U8(u8"甲"), {U8(u8"丁"), U8(u8"戊")});
  EXPECT_EQ(HandlePending(), 2);
  EXPECT_EQ(RemovedUsers(*sim_), (Strings{newBing[0], newDingWu[0], newDingWu[1]}));
  EXPECT_TRUE(InGroup(*sim_, group_, "@m3"));
  EXPECT_TRUE(InGroup(*sim_, group_, "@d"));
  EXPECT_EQ(SentTexts(), (Strings{group_ + "|@丙因违规被移除群聊", group_ + "|@丁因违规被移除群聊",
                                  group_ + "|@戊因违规被移除群聊"}));
  EXPECT_TRUE(InvitationRows().empty());
}

// A member request that fails is asked once more: once is not enough to stop a command or a rule,
// twice is, and then the group hears nothing, nobody is removed and the log says why.
TEST_F(SimRobotTest, AFailedMemberRequestIsAskedOnceMoreThenNothingIsDone) {
  view_.AddAdmin(group_, "老板", "@boss");
  view_.SetChecked("选择框_口令踢人", true);
  view_.SetChecked("选择框_关键字踢人", true);
  store_.InsertInvitation("甲", "乙", "测试群", "d");
  struct Case {
    const char* name;
    std::string sender;
    std::string text;
    std::string log;  // after two failures
  } cases[] = {
      {"ranking", "@m1", U8(u8"邀请排行"),
       "【测试群】获取群成员失败（已重试一次），未发送邀请排行\r\n"},
      {"query", "@m1", U8(u8"邀请查询"),
       "【测试群】获取群成员失败（已重试一次），未回复邀请查询\r\n"},
      {"command", "@boss", U8(u8"踢"),
       "【测试群】获取群成员失败（已重试一次），未执行踢人命令\r\n"},
      {"keyword", "@m2", U8(u8"招代理"),
       "【测试群】获取群成员失败（已重试一次），未处理这条违规消息\r\n"},
  };
  for (const Case& c : cases) {
    for (int failures : {1, 2}) {
      SCOPED_TRACE(std::string(c.name) + " failing " + std::to_string(failures) + "x");
      sim_->ClearRecords();
      sim_->ClearFaults();
      view_.ClearRecords();
      sim_->AddFault(FailMemberRequests(failures));
      sim_->InjectText(group_, c.sender, c.text,
                       c.name == std::string("command") ? Strings{U8(u8"丙")} : Strings{});
      EXPECT_EQ(HandlePending(), 1);
      const bool done = !sim_->SentTexts().empty() || !sim_->RemovedMembers().empty();
      EXPECT_EQ(done, failures == 1);
      const Strings log = view_.LogTexts();
      if (failures == 2) {
        EXPECT_EQ(log, Strings{c.log});
      }
    }
  }
  // The invitation rule: nobody removed, nothing recorded, and said so.
  view_.SetChecked("选择框_禁止", true);
  PrimeRosters(context_, *service_);
  sim_->ClearRecords();
  view_.ClearRecords();
  sim_->AddFault(FailMemberRequests(2));
  sim_->InjectInvitation(group_, U8(u8"甲"), {U8(u8"己")});
  EXPECT_EQ(HandlePending(), 1);
  EXPECT_TRUE(sim_->RemovedMembers().empty());
  EXPECT_EQ(InvitationRows(), Strings{"甲|乙|测试群"});
  EXPECT_EQ(view_.LogTexts().front(),
            "【测试群】获取群成员失败（已重试一次），未处理这次邀请（未移除、未记录）\r\n");
}

// A group's own value counts in that group only; elsewhere the common one does.
TEST_F(SimRobotTest, AGroupsOwnValuesCountInThatGroupOnly) {
  view_.SetRowTicked("超级列表框_微信群", 1, true);  // 别的群 served too
  view_.SetChecked("选择框_关键字踢人", true);
  context_.model.SetGroupText("别的群", Setting::kKeywords, "re:兼职.{0,4}日结");
  context_.model.SetGroupText("别的群", Setting::kNoticeText, "请遵守本群群规");
  sim_->InjectText(group_, "@m1", U8(u8"兼职每天日结"));  // common list: no match
  sim_->InjectText(other_, "@m1", U8(u8"招代理"));        // its own list: no match
  sim_->InjectText(other_, "@m1", U8(u8"兼职每天日结"));
  EXPECT_EQ(HandlePending(), 3);
  ASSERT_EQ(sim_->RemovedMembers().size(), 1u);
  EXPECT_EQ(sim_->RemovedMembers()[0].group, other_);
  EXPECT_EQ(SentTexts(), Strings{other_ + "|发广告的请遵守本群群规"});
}

TEST_F(SimRobotTest, TheWhitelistSparesNamesWithEmojiAndBeyondCodePage936) {
  sim_->AddMember(group_, {"@kim", U8(u8"김민수"), "", 0});
  sim_->AddMember(group_, {"@emoji", U8(u8"赵六<span class=\"emoji emoji1f389\"></span>"), "", 0});
  view_.SetChecked("选择框_关键字踢人", true);
  view_.SetControlText("编辑框_白名单", "김민수\r\n 赵六🎉 ");  // local text, the emoji as typed
  for (const char* user : {"@kim", "@emoji", "@m1"}) sim_->InjectText(group_, user, U8(u8"招代理"));
  EXPECT_EQ(HandlePending(), 3);
  EXPECT_EQ(RemovedUsers(*sim_), Strings{"@m1"});
  const Strings log = view_.LogTexts();
  EXPECT_EQ(log[0], "【测试群】김민수在白名单中，未移除（关键字：招代理）\r\n");
  EXPECT_EQ(log[1].rfind("【测试群】赵六", 0), 0u);
  EXPECT_NE(log[1].find("在白名单中"), std::string::npos);
}

TEST_F(SimRobotTest, ARemovedMemberWhoComesBackIsRemovedAtOnceUntilTakenOffTheList) {
  view_.SetChecked("选择框_关键字踢人", true);
  view_.SetChecked("选择框_黑名单自动踢", true);
  view_.AddAdmin(group_, "老板", "@boss");
  PrimeRosters(context_, *service_);
  sim_->InjectText(group_, "@m1", U8(u8"招代理"));
  EXPECT_EQ(HandlePending(), 1);
  ASSERT_EQ(view_.Rows("超级列表框_黑名单").size(), 1u);
  EXPECT_EQ(view_.Rows("超级列表框_黑名单")[0].cells[2], "甲");

  view_.ClearRecords();
  const Strings back = sim_->InjectInvitation(group_, U8(u8"老板"), {U8(u8"甲")});
  EXPECT_EQ(HandlePending(), 1);
  EXPECT_EQ(RemovedUsers(*sim_), (Strings{"@m1", back[0]}));
  const Strings log = view_.LogTexts();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0].rfind("【测试群】黑名单成员甲再次入群，此前"), 0u);
  EXPECT_NE(log[0].find("因关键字：招代理被移除"), std::string::npos);

  context_.model.RemoveFromBlacklist({context_.model.Snapshot().blacklist[0].id});
  const Strings again = sim_->InjectInvitation(group_, U8(u8"老板"), {U8(u8"甲")});
  EXPECT_EQ(HandlePending(), 1);
  EXPECT_EQ(sim_->RemovedMembers().size(), 2u);
  EXPECT_TRUE(InGroup(*sim_, group_, again[0]));
}

TEST_F(SimRobotTest, MoreThanTheFloodCountWithinTheSecondsIsAnOffence) {
  view_.SetControlText("编辑框_刷屏条数", "3");
  view_.SetControlText("编辑框_刷屏秒数", "10");
  for (int i = 0; i < 3; ++i) sim_->InjectText(group_, "@m1", U8(u8"早"));
  EXPECT_EQ(HandlePending(), 3);
  clock_.WaitFor({}, 11000);  // the window has passed: the count starts again
  for (int i = 0; i < 3; ++i) sim_->InjectText(group_, "@m1", U8(u8"早"));
  EXPECT_EQ(HandlePending(), 3);
  EXPECT_TRUE(sim_->RemovedMembers().empty());
  sim_->InjectText(group_, "@m1", U8(u8"早"));  // the fourth within ten seconds
  sim_->InjectText(group_, "@boss", U8(u8"早"));
  EXPECT_EQ(HandlePending(), 2);
  EXPECT_EQ(RemovedUsers(*sim_), Strings{"@m1"});
  EXPECT_EQ(SentTexts(), Strings{group_ + "|刷屏的因违规被移除群聊"});
}

// Warnings come before the removal, name the member, the rule and what is left, and their count
// survives a restart of the robot (with its settings).
TEST_F(SimRobotTest, WarningsComeFirstAndTheirCountsSurviveARestart) {
  store_.CloseInvitationStore();  // each robot below opens the run folder's database itself
  auto run = [&](const std::function<void(Robot&, TestView&)>& body) {
    Robot robot({.service = service_.get(), .clock = &clock_, .runDir = runDir_});
    robot.Start();
    TestView view(robot.Model());
    robot.Model().SetOwnNames("小助手", "@robotself");
    view.AddGroup("测试群", group_, true);
    body(robot, view);
    robot.Close();
  };
  auto handle = [&](Robot& robot) {
    for (const IncomingMessage& message : service_->Sync().messages)
      HandleMessage(robot.Context(), *service_, message);
  };
  run([&](Robot& robot, TestView& view) {
    view.SetChecked("选择框_关键字踢人", true);
    view.SetControlText("编辑框2", "招代理");
    view.SetControlText("编辑框_警告次数", "2");
    sim_->InjectText(group_, "@m1", U8(u8"招代理"));
    sim_->InjectText(group_, "@m1", U8(u8"招代理"));
    handle(robot);
  });
  EXPECT_TRUE(sim_->RemovedMembers().empty());
  EXPECT_EQ(
      SentTexts(),
      (Strings{
          group_ + "|@甲 违反群规（关键字：招代理），警告第1次，还剩1次警告，再违规将被移出群聊",
          group_ + "|@甲 违反群规（关键字：招代理），警告第2次，还剩0次警告，再违规将被移出群聊"}));
  run([&](Robot& robot, TestView&) {
    sim_->InjectText(group_, "@m1", U8(u8"招代理"));
    handle(robot);
  });
  EXPECT_EQ(RemovedUsers(*sim_), Strings{"@m1"});

  // The removal's row, as mdbtools reads the database.
  const storage_test::Rows rows = storage_test::ReadWithMdbExport(
      runDir_ / std::filesystem::path(u8"数据库.mdb"), LocalToUtf8("移除记录"));
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 5u);
  EXPECT_EQ(rows[0][1], LocalToUtf8("测试群"));
  EXPECT_EQ(rows[0][2], LocalToUtf8("甲"));
  EXPECT_EQ(rows[0][3], LocalToUtf8("关键字：招代理"));
  EXPECT_EQ(rows[0][4], LocalToUtf8("招代理"));
}

}  // namespace
}  // namespace qunbot::testing
