// The rules end to end against the simulator: what the service received, the rows, the log.
#include <thread>

#include "net/text_helpers.h"
#include "robot/moderation/member_roster.h"
#include "robot/robot.h"
#include "tests/robot/manual_clock.h"
#include "tests/robot/sim_robot.h"

namespace qunbot::testing {
namespace {

using Strings = std::vector<std::string>;

// Unlike FailMemberRequests, `count` is left unset, so the fault's default count applies.
sim::Fault RefuseOnce(const std::string& path) {
  sim::Fault fault;
  fault.kind = sim::FaultKind::kErrorRet;
  fault.pathContains = path;
  fault.ret = 1;
  return fault;
}

TEST_F(SimRobotTest, KeywordRuleMainPathRefusalsAndFailure) {
  // `removals` is the expected number of removed members, `texts` the expected "to|text" sends,
  // `log` the expected log lines in order.
  struct Case {
    const char* name;
    bool ruleOn;
    bool ticked;
    std::string sender;
    bool refuseRemoval;
    size_t removals;
    Strings texts;
    Strings log;
  } cases[] = {
      {"removed with notice", true, true, "@m1", false, 1, {group_ + "|发广告的因违规被移除群聊"},
       {"【测试群】删除群成员甲成功\r\n", "违规提示成功\r\n"}},
      {"rule off", false, true, "@m2", false, 0, {}, {}},
      {"group not ticked", true, false, "@m2", false, 0, {}, {}},
      {"admin", true, true, "@boss", false, 0, {}, {}},
      {"robot itself", true, true, "@robotself", false, 0, {}, {}},
      // A refused removal is reported, and the group hears nothing of it.
      {"service refuses the removal", true, true, "@m3", true, 0, {}, {"【测试群】删除群成员丙失败\r\n"}},
  };
  view_.AddAdmin(other_, "老板", "@boss");  // an admin of another group is protected here too
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Records, faults and the view's log are cleared for each case, so counts and texts belong to
    // that case alone.
    sim_->ClearRecords();
    sim_->ClearFaults();
    view_.ClearRecords();
    view_.SetChecked("选择框_关键字踢人", c.ruleOn);
    // Row 0 is 测试群, the first group SetUp added to the view.
    view_.SetRowTicked("超级列表框_微信群", 0, c.ticked);
    // The fault matches the removal request's path, so only that request is refused.
    if (c.refuseRemoval) sim_->AddFault(RefuseOnce("webwxupdatechatroom"));
    sim_->InjectText(group_, c.sender, U8(u8"招代理"));
    EXPECT_EQ(HandlePending(), 1);
    EXPECT_EQ(sim_->RemovedMembers().size(), c.removals);
    EXPECT_EQ(SentTexts(), c.texts);
    EXPECT_EQ(view_.LogTexts(), c.log);
  }
}

TEST_F(SimRobotTest, MediaRulesRemoveTheSender) {
  view_.SetChecked("选择框_链接踢人", true);
  view_.SetChecked("选择框_图片踢人", true);
  view_.SetChecked("选择框_二维码踢人", true);
  view_.AddAdmin(group_, "老板", "@boss");
  sim_->InjectLink(group_, "@m1", "ad", "https://example.invalid/");
  sim_->InjectImage(group_, "@m2", true);
  sim_->InjectImage(group_, "@m3", false);
  sim_->InjectLink(group_, "@boss", "ad", "https://example.invalid/");
  // The admin's link leaves no removal; it only produces the final log line.
  EXPECT_EQ(HandlePending(), 4);
  ASSERT_EQ(sim_->RemovedMembers().size(), 3u);
  // From the expected notices, @m2's image counts as 发图片 and @m3's as 二维码.
  EXPECT_EQ(sim_->RemovedMembers()[1].member, "@m2");
  EXPECT_EQ(SentTexts(), (Strings{group_ + "|发链接的因违规被移除群聊", group_ + "|发图片的因违规被移除群聊",
                                  group_ + "|发二维码的因违规被移除群聊"}));
  EXPECT_EQ(view_.LogTexts(),
            (Strings{"【测试群】删除发链接的群成员甲成功\r\n", "违规提示成功\r\n",
                     "【测试群】删除发图片的群成员乙成功\r\n", "违规提示成功\r\n",
                     "【测试群】删除发二维码的群成员丙成功\r\n", "违规提示成功\r\n", "发链接的为管理员\r\n"}));
}

TEST_F(SimRobotTest, JoinNoticesAreRecordedWelcomedAndCounted) {
  // The picture is named without extension in 编辑框_新人图片; its bytes come back as the md5 of the
  // first sent image.
  WriteFileBytes(runDir_ / std::filesystem::path(u8"图片/欢迎.JPG"), "JPEG-WELCOME");
  view_.SetChecked("选择框_新人", true);
  view_.SetControlText("编辑框_新人图片", "欢迎");
  view_.SetControlText("编辑框_新人文字", "欢迎新朋友");
  view_.SetChecked("选择框_人数", true);
  view_.SetControlText("编辑框_人数文字", "又来两位");
  sim_->InjectInvitation(group_, U8(u8"甲"), {U8(u8"丁"), U8(u8"戊")});
  // The repeated 丁 is not recorded a second time but is still welcomed, giving two welcome texts
  // and two images.
  sim_->InjectInvitation(group_, U8(u8"甲"), {U8(u8"丁")});
  EXPECT_EQ(HandlePending(), 2);
  EXPECT_EQ(InvitationRows(), (Strings{"甲|丁|测试群", "甲|戊|测试群"}));
  auto row = view_.Rows("超级列表框_微信群")[0];
  EXPECT_EQ(row.cells[3], "2");
  EXPECT_EQ(row.cells[4], "0");
  EXPECT_EQ(SentTexts(), (Strings{group_ + "|欢迎新朋友", group_ + "|又来两位", group_ + "|欢迎新朋友"}));
  ASSERT_EQ(sim_->SentImages().size(), 2u);
  EXPECT_EQ(sim_->SentImages()[0].md5, Md5Hex("JPEG-WELCOME"));
  const Strings log = view_.LogTexts();
  EXPECT_EQ(log.front(), "微信群【测试群】甲邀请丁加入了群聊\r\n");
  EXPECT_NE(std::find(log.begin(), log.end(), "微信群【测试群】甲邀请丁加入了群聊为重复邀请未记录\r\n"),
            log.end());
}

TEST_F(SimRobotTest, NonAdminInvitationRemovesTheInvitees) {
  view_.SetChecked("选择框_禁止", true);
  view_.AddAdmin(group_, "老板", "@boss");
  // PrimeRosters must run before the invitations are injected.
  PrimeRosters(context_, *service_);  // the loop does so before each sync
  const Strings byMember = sim_->InjectInvitation(group_, U8(u8"乙"), {U8(u8"己")});
  sim_->InjectInvitation(group_, U8(u8"老板"), {U8(u8"庚")});
  EXPECT_EQ(HandlePending(), 2);
  ASSERT_EQ(sim_->RemovedMembers().size(), 1u);
  EXPECT_EQ(sim_->RemovedMembers()[0].member, byMember[0]);
  EXPECT_EQ(SentTexts(), Strings{group_ + "|@己因违规被移除群聊"});
  // Only the admin's invitee is recorded; the member's invitee is removed instead.
  EXPECT_EQ(InvitationRows(), Strings{"老板|庚|测试群"});
  EXPECT_EQ(view_.LogTexts()[0], "【测试群】乙邀请己加入了群聊邀请人为非管理员\r\n");
}

TEST_F(SimRobotTest, InvitationCommandsAnswerInTheGroup) {
  // 已走 is no member of the group, so 甲's query counts it as having left: 2 invited, 1 left, 1
  // effective.
  store_.InsertInvitation("甲", "乙", "测试群", "d");
  store_.InsertInvitation("甲", "已走", "测试群", "d");
  store_.InsertInvitation("丙", "甲", "测试群", "d");
  sim_->InjectText(group_, "@m1", U8(u8"邀请查询"));
  sim_->InjectText(group_, "@m2", U8(u8"邀请排行"));
  EXPECT_EQ(HandlePending(), 2);
  EXPECT_EQ(SentTexts(),
            (Strings{group_ + "|甲共邀请了2名好友加入本群，其中1退出了群，有效人数1",
                     group_ + "|本群邀请排行榜\n1.丙邀请有效人数：1人\n2.甲邀请有效人数：1人\n3.老板邀请有效人数：0人"}));
  EXPECT_TRUE(view_.Rows("超级列表框_群成员").empty());  // the ranking leaves the member list alone
  // With the send refused, the ranking is logged as failed.
  sim_->AddFault(RefuseOnce("webwxsendmsg"));
  sim_->InjectText(group_, "@m1", U8(u8"邀请排行"));
  HandlePending();
  EXPECT_EQ(view_.LogTexts().back(), "发送给群测试群的邀请排名失败\r\n");
}

TEST_F(SimRobotTest, SmartReplyAndRemovalCommand) {
  // Two answers share 价格, and only the first is sent. The empty answer for 空 sends nothing, and
  // "价格 " with a trailing space matches no question.
  AddReplies({{"价格", "九块九"}, {"价格", "第二个"}, {"空", ""}});
  view_.SetChecked("选择框_智能回复", true);
  view_.SetChecked("选择框_口令踢人", true);
  view_.AddAdmin(group_, "老板", "@boss");
  sim_->InjectText(group_, "@m1", U8(u8"价格"), {U8(u8"小助手")});
  sim_->InjectText(group_, "@m1", U8(u8"价格 "), {U8(u8"小助手")});
  sim_->InjectText(group_, "@m1", U8(u8"空"), {U8(u8"小助手")});
  sim_->InjectText(group_, "@boss", U8(u8"踢"), {U8(u8"丙")});
  // @m2 is no admin, so the command only logs and nobody is removed.
  sim_->InjectText(group_, "@m2", U8(u8"踢"), {U8(u8"甲")});
  EXPECT_EQ(HandlePending(), 5);
  EXPECT_EQ(SentTexts(), Strings{group_ + "|九块九"});
  ASSERT_EQ(sim_->RemovedMembers().size(), 1u);
  EXPECT_EQ(sim_->RemovedMembers()[0].member, "@m3");
  EXPECT_EQ(view_.LogTexts(), (Strings{"智能回复成功\r\n", "【测试群】删除群成员丙成功\r\n",
                                         "非群管理人员请求删除群成员甲\r\n"}));
}

TEST_F(SimRobotTest, FriendRequestsAreAcceptedAndGreeted) {
  WriteFileBytes(runDir_ / std::filesystem::path(u8"图片/问候.JPG"), "JPEG-HELLO");
  view_.SetControlText("编辑框_好友图片", "问候");
  sim_->InjectFriendRequest("@newfriend", U8(u8"新朋友"), "ticket-1", U8(u8"你好"));
  EXPECT_EQ(HandlePending(), 1);
  // The unaccepted request stays in friendRequests.
  EXPECT_TRUE(sim_->AcceptedFriends().empty());  // 选择框_好友 unticked: kept for the operator
  EXPECT_EQ(view_.LogTexts(), Strings{"来自[新朋友]的加好友申请（你好），未自动同意，等待处理\r\n"});
  EXPECT_EQ(context_.friendRequests.List().size(), 1u);
  view_.ClearRecords();

  view_.SetChecked("选择框_好友", true);
  sim_->InjectFriendRequest("@newfriend", U8(u8"新朋友"), "ticket-2", U8(u8"你好"));
  EXPECT_EQ(HandlePending(), 1);
  // ticket-2 was accepted with the picture and the greeting from 编辑框_好友文字; ticket-3's verify
  // request is refused and logged.
  sim_->AddFault(RefuseOnce("webwxverifyuser"));
  sim_->InjectFriendRequest("@other", U8(u8"路人"), "ticket-3", U8(u8"你好"));
  EXPECT_EQ(HandlePending(), 1);
  ASSERT_EQ(sim_->AcceptedFriends().size(), 1u);
  EXPECT_EQ(sim_->AcceptedFriends()[0].ticket, "ticket-2");
  EXPECT_EQ(sim_->SentImages().size(), 1u);
  EXPECT_EQ(SentTexts(), Strings{"@newfriend|谢谢添加我为好友！"});
  EXPECT_EQ(view_.LogTexts().back(), "同意好友申请失败\r\n");
}

TEST_F(SimRobotTest, TheLoopHandlesWhatTheServiceDelivers) {
  view_.SetChecked("选择框_关键字踢人", true);
  // The messages are queued before the Robot exists. Its loop fetches them on its own sync.
  for (const char* sender : {"@m1", "@m2", "@m3"}) sim_->InjectText(group_, sender, U8(u8"卖东西"));
  // A Robot's loop over the logged-in client, sharing this test's store; its clock does not wait.
  ManualClock clock;
  Robot robot({.client = client_.get(), .store = &store_, .clock = &clock, .runDir = runDir_});
  // The robot has its own model, so its view needs the group and settings set again.
  TestView robotView(robot.Model());
  robotView.AddGroup("测试群", group_, true);
  robotView.SetChecked("选择框_关键字踢人", true);
  robotView.SetControlText("编辑框2", "卖东西");
  robot.StartLoop();
  // This is the one test that waits on real time, up to 30000 ms, for the loop thread to make all
  // three removals.
  EXPECT_TRUE(robotView.WaitFor([&] { return sim_->RemovedMembers().size() >= 3; }, 30000));
  robot.StopLoop();
  ASSERT_EQ(sim_->RemovedMembers().size(), 3u);
  EXPECT_EQ(sim_->RemovedMembers()[2].member, "@m3");
}

}  // namespace
}  // namespace qunbot::testing
