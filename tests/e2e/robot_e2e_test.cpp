// The robot end to end with the real main window: the operator ticks groups and boxes and names
// admins through the window; the simulator shows what the service received.
#include <QTest>
#include <algorithm>

#include "app/main_window.h"
#include "net/text_helpers.h"
#include "storage/invitation_store.h"
#include "tests/e2e/robot_window.h"
#include "ui/report_list.h"

namespace qunbot::e2e {
namespace {

using Strings = std::vector<std::string>;

sim::Fault RefuseOnce(const std::string& path) {
  sim::Fault fault;
  fault.kind = sim::FaultKind::kErrorRet;
  fault.pathContains = path;
  return fault;
}

// What the service saw change while one message was handled.
struct Effect {
  size_t removals = 0;
  size_t texts = 0;
  size_t rows = 0;
  size_t friends = 0;
};

TEST_F(RobotWindowTest, DispatchOrder) {
  struct Case {
    const char* name;
    std::vector<const char*> boxes;  // ticked for this case, every other rule box unticked
    std::function<void(sim::ChatSim&, const std::string& group)> send;
    Effect effect;
    const char* firstText;  // the start of the text sent, when one is expected
  } cases[] = {
      {"join notice", {"选择框_链接踢人"},
       [](sim::ChatSim& s, const std::string& g) { s.InjectInvitation(g, "甲", {"新人"}); },
       {0, 0, 1, 0}, nullptr},
      {"notice without 入了群聊", {"选择框_链接踢人"},
       [](sim::ChatSim& s, const std::string& g) { s.InjectJoinNotice(g, "\"甲\"修改群名为\"乙\""); },
       {}, nullptr},
      {"link", {"选择框_链接踢人"},
       [](sim::ChatSim& s, const std::string& g) { s.InjectLink(g, "@m2", "t", "https://x.invalid/"); },
       {1, 0, 0, 0}, nullptr},
      {"picture with the picture rule off", {"选择框_二维码踢人"},
       [](sim::ChatSim& s, const std::string& g) { s.InjectImage(g, "@m3", true); }, {}, nullptr},
      {"QR-code picture", {"选择框_图片踢人", "选择框_二维码踢人"},
       [](sim::ChatSim& s, const std::string& g) { s.InjectImage(g, "@m3", false); },
       {1, 0, 0, 0}, nullptr},
      {"ranking before query", {"选择框_关键字踢人"},
       [](sim::ChatSim& s, const std::string& g) { s.InjectText(g, "@m4", "邀请查询邀请排行"); },
       {0, 1, 0, 0}, "本群邀请排行榜"},
      {"query", {"选择框_关键字踢人"},
       [](sim::ChatSim& s, const std::string& g) { s.InjectText(g, "@m1", "邀请查询"); },
       {0, 1, 0, 0}, "甲共邀请了1名好友"},
      {"踢 takes the text, command off", {"选择框_关键字踢人", "选择框_智能回复"},
       [](sim::ChatSim& s, const std::string& g) { s.InjectText(g, "@m4", "招代理踢"); }, {}, nullptr},
      {"keyword before length", {"选择框_关键字踢人", "选择框_踢人"},
       [](sim::ChatSim& s, const std::string& g) { s.InjectText(g, "@m5", "招代理"); },
       {1, 0, 0, 0}, nullptr},
      {"keyword rule keeps the question", {"选择框_关键字踢人", "选择框_智能回复"},
       [](sim::ChatSim& s, const std::string& g) { s.InjectText(g, "@m6", "你好", {"小助手"}); },
       {}, nullptr},
      {"smart reply", {"选择框_智能回复"},
       [](sim::ChatSim& s, const std::string& g) { s.InjectText(g, "@m6", "你好", {"小助手"}); },
       {0, 1, 0, 0}, "你好呀"},
      {"unticked group", {"选择框_关键字踢人"},
       [this](sim::ChatSim& s, const std::string&) { s.InjectText(other_, "@m1", "招代理"); }, {},
       nullptr},
      {"friend request before the groups", {"选择框_好友"},
       [](sim::ChatSim& s, const std::string&) { s.InjectFriendRequest("@f", "新朋友", "t1", "hi"); },
       {0, 0, 0, 1}, nullptr},
  };
  TickGroup(group_, true);
  SetText("编辑框_违规", "");
  SetText("编辑框2", "招代理");
  const char* allBoxes[] = {"选择框_禁止", "选择框_双踢", "选择框_链接踢人", "选择框_图片踢人", "选择框_二维码踢人",
                            "选择框_关键字踢人", "选择框_踢人", "选择框_智能回复", "选择框_好友"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* box : allBoxes) {
      SetBox(box, std::find_if(c.boxes.begin(), c.boxes.end(), [&](const char* b) {
                    return std::string(b) == box;
                  }) != c.boxes.end());
    }
    const size_t removals = sim_->RemovedMembers().size();
    const size_t texts = sim_->SentTexts().size();
    const size_t rows = InvitationRows().size();
    const size_t friends = sim_->AcceptedFriends().size();
    c.send(*sim_, group_);
    if (c.effect.removals + c.effect.texts + c.effect.rows + c.effect.friends > 0) {
      WaitUntil([&] {
        return sim_->RemovedMembers().size() > removals || sim_->SentTexts().size() > texts ||
               InvitationRows().size() > rows || sim_->AcceptedFriends().size() > friends;
      });
    }
    WaitHandled();
    EXPECT_EQ(sim_->RemovedMembers().size() - removals, c.effect.removals);
    EXPECT_EQ(sim_->SentTexts().size() - texts, c.effect.texts);
    EXPECT_EQ(InvitationRows().size() - rows, c.effect.rows);
    EXPECT_EQ(sim_->AcceptedFriends().size() - friends, c.effect.friends);
    if (c.firstText != nullptr && sim_->SentTexts().size() > texts) {
      EXPECT_EQ(sim_->SentTexts()[texts].text.rfind(c.firstText, 0), 0u)
          << sim_->SentTexts()[texts].text;
    }
  }
}

TEST_F(RobotWindowTest, KeywordRuleRefusalsAndServiceFailure) {
  AddAdmin(group_, "老板");
  TickGroup(group_, true);
  SetBox("选择框_关键字踢人", true);
  SetText("编辑框2", "招兼职\r\n招代理");
  struct Case {
    const char* name;
    std::string sender;
    bool refuse;
    size_t removals;
    Strings log;
  } cases[] = {
      {"admin", "@boss", false, 0, {}},
      {"robot itself", "@robotself", false, 0, {}},
      {"main path", "@m1", false, 1, {"【测试群】删除群成员甲成功", "违规提示成功"}},
      {"service refuses", "@m2", true, 0, {"【测试群】删除群成员乙失败"}},  // and no notice
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t lines = LogLines().size();
    const size_t removals = sim_->RemovedMembers().size();
    if (c.refuse) sim_->AddFault(RefuseOnce("webwxupdatechatroom"));
    sim_->InjectText(group_, c.sender, "招代理");
    if (!c.log.empty()) WaitUntil([&] { return LogLines().size() >= lines + c.log.size(); });
    WaitHandled();
    EXPECT_EQ(sim_->RemovedMembers().size() - removals, c.removals);
    const Strings all = LogLines();
    EXPECT_EQ(Strings(all.begin() + lines, all.end()), c.log);
  }
  EXPECT_EQ(SentTexts(), Strings{group_ + "|发广告的因违规被移除群聊"});
}

TEST_F(RobotWindowTest, InvitationsCountersAndRanking) {
  AddAdmin(group_, "老板");
  TickGroup(group_, true);
  const size_t memberRequests = MemberRequests();
  SetBox("选择框_禁止", true);
  SetBox("选择框_双踢", true);
  // Before the invitations: the loop takes the group's members, to tell the newcomers later.
  ASSERT_TRUE(WaitUntil([&] { return MemberRequests() > memberRequests; }));
  sim_->InjectInvitation(group_, "老板", {"新一", "新二"});
  const Strings byMember = sim_->InjectInvitation(group_, "甲", {"新三"});
  ASSERT_TRUE(WaitUntil([&] { return sim_->RemovedMembers().size() == 2; }));
  WaitHandled();
  EXPECT_EQ(sim_->RemovedMembers()[0].member, byMember[0]);  // the invitee, then the inviter
  EXPECT_EQ(sim_->RemovedMembers()[1].member, "@m1");
  EXPECT_EQ(InvitationRows(), (Strings{"老板|新一|测试群", "老板|新二|测试群"}));
  EXPECT_EQ(GroupCell(group_, 3), "2");
  EXPECT_EQ(GroupCell(group_, 4), "2");

  sim_->InjectText(group_, "@m1", "邀请排行");
  ASSERT_TRUE(WaitUntil([&] { return sim_->SentTexts().size() == 3; }));
  EXPECT_EQ(sim_->SentTexts()[2].text,
            "本群邀请排行榜\n1.老板邀请有效人数：2人\n2.小助手邀请有效人数：0人\n3.乙邀请有效人数：0人");
  // The ranking leaves the operator's member list as it was: every row still names its group.
  ReportList* members = robot_->Window().List(QString::fromUtf8("超级列表框_群成员"));
  ASSERT_GT(members->RowCount(), 2);
  EXPECT_EQ(members->Cell(0, 2).toStdString(), "小助手");
  for (int row = 0; row < members->RowCount(); ++row) EXPECT_EQ(members->Cell(row, 6).toStdString(), group_);
}

TEST_F(RobotWindowTest, TimedBroadcastPausesTheLoopWithoutLosingMessages) {
  TickGroup(group_, true);
  SetBox("选择框_关键字踢人", true);
  SetText("编辑框2", "广告");
  SetText("编辑框_违规", "");
  SetText("编辑框_定时文字", "每日提醒");
  SetText("编辑框_定时图片", "提醒");
  WriteFileBytes(runDir_ / std::filesystem::path(u8"图片/提醒.JPG"), "JPEG-TIMED");
  for (int i = 1; i <= 6; ++i) sim_->InjectText(group_, "@m" + std::to_string(i), "广告");
  ASSERT_TRUE(WaitUntil([&] { return !sim_->RemovedMembers().empty(); }));
  ASSERT_TRUE(robot_->Bot().StartTimedBroadcast());  // what the minute tick starts when due
  for (int i = 7; i <= 9; ++i) sim_->InjectText(group_, "@m" + std::to_string(i), "广告");
  ASSERT_TRUE(WaitUntil([&] { return sim_->RemovedMembers().size() == 9 && !robot_->Bot().BroadcastRunning(); }, 30000));
  WaitHandled();
  Strings removed;
  for (const auto& r : sim_->RemovedMembers()) removed.push_back(r.member);
  EXPECT_EQ(removed, (Strings{"@m1", "@m2", "@m3", "@m4", "@m5", "@m6", "@m7", "@m8", "@m9"}));
  EXPECT_EQ(SentTexts(), Strings{group_ + "|每日提醒"});
  // No removal request falls between the broadcast's picture and its text.
  const auto requests = sim_->Requests();
  size_t picture = requests.size(), text = requests.size();
  for (size_t i = 0; i < requests.size(); ++i) {
    if (requests[i].url.find("webwxsendmsgimg") != std::string::npos && picture == requests.size()) picture = i;
    if (requests[i].url.find("webwxsendmsg?") != std::string::npos) text = i;
  }
  ASSERT_LT(picture, text);
  for (size_t i = picture; i < text; ++i) {
    EXPECT_EQ(requests[i].url.find("webwxupdatechatroom"), std::string::npos);
  }
}

}  // namespace
}  // namespace qunbot::e2e

namespace qunbot::e2e {
namespace {

TEST_F(RobotWindowTest, MinuteTimerShowsTheCaptionAndBroadcastsEveryNTicks) {
  TickGroup(group_, true);
  SetText("编辑框_定时", "2");
  SetText("编辑框_定时文字", "每日提醒");
  SetBox("选择框_定时", true);
  robot_->Window().SetTimerInterval(QString::fromUtf8("时钟2"), 100);  // minutes made short
  ASSERT_TRUE(WaitUntil([&] { return sim_->SentTexts().size() >= 2; }));
  robot_->Window().SetTimerInterval(QString::fromUtf8("时钟2"), 0);
  EXPECT_EQ(sim_->SentTexts()[0].to, group_);
  EXPECT_EQ(sim_->SentTexts()[0].text, "每日提醒");
  EXPECT_EQ(robot_->Window().windowTitle().toStdString().rfind("云雀微信群机器人……版本号1.1……软件已运行", 0), 0u);
}

}  // namespace
}  // namespace qunbot::e2e
