// Every character survives the rules end to end against the simulator: members named in Korean,
// with "·", with emoji markup and with characters beyond the BMP join and are recorded in 邀请记录
// exactly (read back by mdbtools and mdb-reader), ranked and queried by their own names, and the
// removal command removes exactly the member named among look-alikes; the length rules count code
// page 936 bytes as they always did.
#include "net/text_helpers.h"
#include "tests/robot/sim_robot.h"
#include "tests/storage/table_readers.h"

namespace qunbot::testing {
namespace {

using Strings = std::vector<std::string>;

class SimNamesTest : public SimRobotTest {
 protected:
  void SetUp() override {
    SimRobotTest::SetUp();
    sim::ContactSeed seed;
    seed.nickName = U8(u8"한국群");
    seed.members = {{"@robotself", U8(u8"小助手"), "", 0}, {"@boss", U8(u8"老板"), "", 0},
                    {"@k1", U8(u8"김민수"), "", 0},       {"@k2", U8(u8"김민수 "), "", 0},
                    {"@z1", U8(u8"Zoë·李"), "", 0},       {"@y1", U8(u8"이영희"), "", 0}};
    korean_ = sim_->AddGroup(seed);
    view_.AddGroup("한국群", korean_, true);
    view_.AddAdmin(korean_, "老板", "@boss");
    sim_->ClearRecords();
  }
  std::string korean_;
};

TEST_F(SimNamesTest, JoinsAreRecordedExactlyThenRankedQueriedAndRemovedByTheirOwnNames) {
  const std::string zhao = "赵六<span class=\"emoji emoji1f389\"></span>";
  sim_->InjectInvitation(korean_, U8(u8"김민수"), {U8(u8"이서준")});
  sim_->InjectInvitation(korean_, U8(u8"김민수 "), {U8(u8"박지훈")});  // a look-alike inviter
  sim_->InjectInvitation(korean_, U8(u8"Zoë·李"), {LocalToUtf8(zhao), U8(u8"𠀀字😀")});
  sim_->InjectInvitation(korean_, U8(u8"김민수"), {U8(u8"𠂇")});
  sim_->InjectInvitation(korean_, U8(u8"김민수"), {U8(u8"이서준")});  // again: not recorded twice
  EXPECT_EQ(HandlePending(), 5);
  // Recorded with each name in its shown form: the emoji itself, not the service's markup.
  const Strings rows = {"김민수|이서준|한국群", "김민수 |박지훈|한국群", "Zoë·李|赵六🎉|한국群",
                        "Zoë·李|𠀀字😀|한국群", "김민수|𠂇|한국群"};
  EXPECT_EQ(InvitationRows(), rows);
  EXPECT_EQ(view_.LogTexts().back(), "微信群【한국群】김민수邀请이서준加入了群聊为重复邀请未记录\r\n");

  // The file holds each name's exact UTF-16: other readers see the same rows.
  const std::filesystem::path file = runDir_ / std::filesystem::path(u8"数据库.mdb");
  storage_test::Rows exact;
  for (const std::string& row : rows) {
    std::vector<std::string> values;
    for (size_t start = 0, bar;; start = bar + 1) {
      bar = row.find('|', start);
      values.push_back(LocalToUtf8(row.substr(start, bar - start)));
      if (bar == std::string::npos) break;
    }
    exact.push_back(values);
  }
  auto firstThree = [](storage_test::Rows read) {
    for (auto& values : read) values.resize(3);
    return read;
  };
  EXPECT_EQ(firstThree(storage_test::ReadWithMdbReader(file, U8(u8"邀请记录"))), exact);
  EXPECT_EQ(firstThree(storage_test::ReadWithMdbExport(file, U8(u8"邀请记录"))),
            storage_test::AsMdbExportShows(exact));

  // Queried and ranked by their own names: the look-alikes count apart.
  sim_->InjectText(korean_, "@k1", U8(u8"邀请查询"));
  sim_->InjectText(korean_, "@k2", U8(u8"邀请查询"));
  sim_->InjectText(korean_, "@y1", U8(u8"邀请排行"));
  EXPECT_EQ(HandlePending(), 3);
  EXPECT_EQ(SentTexts(),
            (Strings{korean_ + "|김민수共邀请了2名好友加入本群，其中0退出了群，有效人数2",
                     korean_ + "|김민수 共邀请了1名好友加入本群，其中0退出了群，有效人数1",
                     korean_ + "|本群邀请排行榜\n1.Zoë·李邀请有效人数：2人\n2.김민수邀请有效人数：2人\n"
                               "3.김민수 邀请有效人数：1人"}));  // equal counts in the list sort's order

  // "@김민수 踢" from an admin removes 김민수 and not the look-alike; from a member, nobody.
  view_.SetChecked("选择框_口令踢人", true);
  view_.ClearRecords();
  sim_->InjectText(korean_, "@boss", U8(u8"踢"), {U8(u8"김민수")});
  sim_->InjectText(korean_, "@y1", U8(u8"踢"), {U8(u8"김민수 ")});
  sim_->InjectText(korean_, "@boss", U8(u8"踢"), {U8(u8"김민수 ")});
  sim_->InjectText(korean_, "@boss", U8(u8"踢"), {U8(u8"김민")});  // a part of a name names nobody
  EXPECT_EQ(HandlePending(), 4);
  ASSERT_EQ(sim_->RemovedMembers().size(), 2u);
  EXPECT_EQ(sim_->RemovedMembers()[0].member, "@k1");
  EXPECT_EQ(sim_->RemovedMembers()[1].member, "@k2");
  EXPECT_EQ(view_.LogTexts(), (Strings{"【한국群】删除群成员김민수成功\r\n", "非群管理人员请求删除群成员김민수 \r\n",
                                         "【한국群】删除群成员김민수 成功\r\n"}));
}

// 智能回复 holds questions and answers in any script: the stored question is matched exactly and
// the answer reaches the group as it is stored.
TEST_F(SimNamesTest, SmartReplyMatchesAndAnswersInAnyScript) {
  AddReplies({{"가격", "구천원😀"}, {"价格𠀀", "九块九"}, {"가격 ", "不是这个"}});
  view_.SetChecked("选择框_智能回复", true);
  sim_->InjectText(korean_, "@y1", U8(u8"가격"), {U8(u8"小助手")});
  sim_->InjectText(korean_, "@y1", U8(u8"价格𠀀"), {U8(u8"小助手")});
  sim_->InjectText(korean_, "@y1", U8(u8"가"), {U8(u8"小助手")});
  EXPECT_EQ(HandlePending(), 3);
  ASSERT_EQ(sim_->SentTexts().size(), 2u);
  EXPECT_EQ(sim_->SentTexts()[0].text, U8(u8"구천원😀"));
  EXPECT_EQ(sim_->SentTexts()[1].text, U8(u8"九块九"));
}

// The length rules count a body's bytes in code page 936, as they always did for GBK text; a
// character the code page lacks counts one, as the "?" it was before.
TEST_F(SimNamesTest, LengthRulesCountCodePage936Bytes) {
  view_.SetControlText("编辑框_字数", "5");
  struct Case {
    bool keywordRule;  // on: over the limit itself; off: over twice the limit
    std::u8string_view body;
    bool removed;
  } cases[] = {
      {false, u8"一二三四五", false},         {false, u8"一二三四五a", true},
      {false, u8"aaaaaaaaaa", false},         {false, u8"aaaaaaaaaaa", true},
      {false, u8"김민수김민수김민수김", false}, {false, u8"김민수김민수김민수김민", true},
      {false, u8"€€€€€€€€€€", false},         {false, u8"😀😀😀😀😀一二三", true},
      {false, u8"一二<span class=\"emoji emoji1f389\"></span>", true},
      {true, u8"一二a", false},               {true, u8"一二三", true},
      {true, u8"김민수이영", false},           {true, u8"김민수이영희", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(FromU8(c.body));
    view_.SetChecked("选择框_关键字踢人", c.keywordRule);
    view_.SetChecked("选择框_踢人", true);
    sim_->ClearRecords();
    sim_->AddMember(korean_, {"@y1", U8(u8"이영희"), "", 0});  // back after a removal
    sim_->InjectText(korean_, "@y1", FromU8(c.body));
    EXPECT_EQ(HandlePending(), 1);
    EXPECT_EQ(sim_->RemovedMembers().size(), c.removed ? 1u : 0u);
  }
}

}  // namespace
}  // namespace qunbot::testing
