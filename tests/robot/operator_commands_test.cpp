// The operator's commands on the model, without a service: the name filter, the member search and
// the admin commands; and the queue that runs them one after the other.
#include "robot/operator_commands.h"

#include "robot/name_filter.h"
#include "robot/robot.h"
#include "storage/jet/database.h"
#include "tests/robot/robot_fixture.h"

namespace qunbot::testing {
namespace {

using Strings = std::vector<std::string>;

TEST(NameFilterTest, ContainmentNeverStartsInsideACharacter) {
  // "\xB0\xA1" is one character whose second byte, followed by "\xB0", would read as "\xA1\xB0".
  const struct {
    std::string text, filter;
    bool contained;
  } cases[] = {
      {"张三", "张", true},
      {"李四", "张", false},
      {"abc", "", true},
      {"", "", false},
      {"", "a", false},
      {"Abc", "a", false},  // case matters
      {"\xB0\xA1\xB0\xA1", "\xA1\xB0", false},
      {"a\xB0\xA1", "\xB0\xA1", true},
      {"\xB0\x41", "A", false},  // a trail byte that looks like a letter
      {"x\x41", "A", true},
      {"김민수", "민", true},
      {"赵六<span class=\"emoji emoji1f602\"></span>", "😂", true},  // what the window shows
      {"赵六<span class=\"emoji emoji1f602\"></span>", "emoji1f602", true},  // and what it is
      {"测试群emoji emoji1f389 ", "群🎉", true},
      {"赵六😂", "emoji", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ContainsFilter(c.text, c.filter), c.contained) << c.text << " / " << c.filter;
  // The middle bytes of two Hangul syllables have a four-byte character's shape: never a match.
  const std::string pair = "가나";
  ASSERT_EQ(pair.size(), 8u);
  EXPECT_FALSE(ContainsFilter(pair, pair.substr(2, 4)));
  EXPECT_TRUE(ContainsFilter(pair, pair.substr(4, 4)));
}

class OperatorCommandsTest : public RobotFixture {
 protected:
  void AddMember(const std::string& number, const std::string& groupNick, const std::string& userName,
                 const std::string& groupName = "测试群", const std::string& groupId = "@@g") {
    std::vector<MemberRow> rows = context_.model.Snapshot().members;
    rows.push_back({.number = number, .groupNick = groupNick, .userName = userName, .groupName = groupName,
                    .groupId = groupId});
    context_.model.ReplaceMembers(rows);
  }
  Strings Column(const char* list, int column) {
    Strings cells;
    for (const auto& row : view_.Rows(list)) cells.push_back(row.cells[column]);
    return cells;
  }
};

TEST_F(OperatorCommandsTest, SearchDropsRowsWithoutTheTextAndKeepsNumbers) {
  const struct {
    const char* text;
    Strings kept;
  } cases[] = {{"张", {"1", "3"}}, {"", {"1", "2", "3"}}, {"无人", {}}};
  for (const auto& c : cases) {
    context_.model.ReplaceMembers({});
    AddMember("1", "张三", "@m1");
    AddMember("2", "小李", "@m2");
    AddMember("3", "张小明", "@m3");
    AddMember("4", "", "@m4");
    view_.SetControlText("编辑框_搜索成员昵称", c.text);
    NarrowMembers(context_);
    EXPECT_EQ(Column("超级列表框_群成员", 0), c.kept) << c.text;
  }
}

TEST_F(OperatorCommandsTest, AdminsAreAddedFromTickedMembersAndDeletedByTheirTicks) {
  AddMember("1", "张三", "@m1");
  AddMember("2", "小李", "@m2");
  AddMember("3", "王五", "@m3");
  view_.SetRowTicked("超级列表框_群成员", 0, true);
  view_.SetRowTicked("超级列表框_群成员", 2, true);
  AddTickedAdmins(context_);
  EXPECT_EQ(Column("超级列表框_管理员", 0), (Strings{"1", "2"}));
  EXPECT_EQ(Column("超级列表框_管理员", 1), (Strings{"测试群", "测试群"}));
  EXPECT_EQ(Column("超级列表框_管理员", 2), (Strings{"@@g", "@@g"}));
  EXPECT_EQ(Column("超级列表框_管理员", 3), (Strings{"张三", "王五"}));
  EXPECT_EQ(Column("超级列表框_管理员", 4), (Strings{"@m1", "@m3"}));
  EXPECT_EQ(view_.LogTexts(), (Strings{"增加管理员【测试群】张三\r\n", "增加管理员【测试群】王五\r\n"}));

  view_.SetRowTicked("超级列表框_群成员", 0, false);
  AddTickedAdmins(context_);  // 王五 again: a third row numbered 3
  EXPECT_EQ(Column("超级列表框_管理员", 0), (Strings{"1", "2", "3"}));
  view_.SetRowTicked("超级列表框_管理员", 0, true);
  view_.SetRowTicked("超级列表框_管理员", 1, true);
  view_.ClearRecords();
  DeleteTickedAdmins(context_);
  EXPECT_EQ(Column("超级列表框_管理员", 0), Strings{"3"});
  EXPECT_EQ(Column("超级列表框_管理员", 3), Strings{"王五"});
  EXPECT_EQ(view_.LogTexts(), (Strings{"删除管理员【测试群】王五\r\n", "删除管理员【测试群】张三\r\n"}));
  view_.ClearRecords();
  DeleteTickedAdmins(context_);
  EXPECT_EQ(view_.LogTexts(), Strings{"删除管理员：没有勾选的管理员\r\n"});
}

// Never an admin of no group: a ticked row without its group takes the group the list shows (the
// one its other rows name); with no group anywhere in the list the row is refused.
TEST_F(OperatorCommandsTest, AnAdminRowAlwaysNamesAGroup) {
  AddMember("1", "张三", "@m1");
  AddMember("2", "小李", "@m2", "", "");
  view_.SetRowTicked("超级列表框_群成员", 1, true);
  AddTickedAdmins(context_);
  EXPECT_EQ(Column("超级列表框_管理员", 1), Strings{"测试群"});
  EXPECT_EQ(Column("超级列表框_管理员", 2), Strings{"@@g"});
  EXPECT_EQ(Column("超级列表框_管理员", 4), Strings{"@m2"});

  context_.model.DeleteMember(context_.model.Snapshot().members[0].id);  // now no row names a group
  view_.ClearRecords();
  AddTickedAdmins(context_);
  EXPECT_EQ(view_.Rows("超级列表框_管理员").size(), 1u);
  EXPECT_EQ(view_.LogTexts(), Strings{"增加管理员：小李没有所在的群，未增加；请先双击一个群再选成员\r\n"});
  EXPECT_EQ(view_.Balloons().size(), 1u);
}

// The robot's queue runs the commands one after the other in the order given, each on the lists
// the one before it left; a question waits for the answer and the robot stays busy meanwhile.
TEST_F(OperatorCommandsTest, CommandsRunInOrderAndAQuestionWaitsForItsAnswer) {
  OpenStore();
  store_.InsertInvitation("张三", "新人", "测试群", "2016年5月3日");
  Robot robot({.store = &store_, .service = &service_, .clock = &clock_, .runDir = runDir_});
  RobotModel& model = robot.Model();
  std::vector<int> questions;  // subscribed before the view, so it has them when the view wakes the test
  const int listener = model.Subscribe([&](const Change& change) {
    if (change.kind == ChangeKind::kQuestion) questions.push_back(change.number);
  });
  TestView view(model);
  model.ReplaceMembers({{.number = "1", .groupNick = "张三", .userName = "@m1", .groupName = "测试群", .groupId = "@@g"},
                        {.number = "2", .groupNick = "李四", .userName = "@m2", .groupName = "测试群", .groupId = "@@g"}});
  model.TickMember(model.Snapshot().members[0].id, true);
  view.SetControlText("编辑框_搜索成员昵称", "李");
  robot.RunCommand(MenuCommand::kAddAdmins);  // acts on 张三, before the search drops him
  robot.SearchMembers();
  robot.RunCommand(MenuCommand::kClearInvitations);  // 张三 is gone from the list: nothing ticked
  ASSERT_TRUE(view.WaitFor([&] { return !robot.OperatorBusy(); }));
  EXPECT_EQ(view.LogTexts(), (Strings{"增加管理员【测试群】张三\r\n", "清空邀请统计：没有勾选的群成员\r\n"}));

  model.ReplaceMembers({{.number = "1", .groupNick = "张三", .userName = "@m1", .groupName = "测试群", .groupId = "@@g"}});
  model.TickMember(model.Snapshot().members[0].id, true);
  robot.RunCommand(MenuCommand::kClearInvitations);
  ASSERT_TRUE(view.WaitFor([&] { return questions.size() == 1; }));
  EXPECT_TRUE(robot.OperatorBusy());  // until the operator answers
  robot.Answer(questions[0], true);
  robot.Answer(questions[0], false);  // a second answer counts for nothing
  ASSERT_TRUE(view.WaitFor([&] { return !robot.OperatorBusy(); }));
  EXPECT_EQ(view.LogTexts().back(), "清空邀请统计：删除群【测试群】张三的邀请记录1条\r\n");
  EXPECT_EQ(store_.CountRows("邀请记录"), 0);
  model.Unsubscribe(listener);
}

// The member list names a group as the member reply gives it (an emoji as the service's markup),
// records of earlier versions as the group list did (the markup flattened), this version's records
// with the emoji itself: "清空邀请统计" finds them in every form, and says the group's shown name.
TEST_F(OperatorCommandsTest, ClearInvitationsFindsTheGroupInEitherNameForm) {
  OpenStore();
  {
    std::unique_ptr<jet::Database> earlier;  // a row as an earlier version wrote it
    ASSERT_TRUE(jet::Database::Open(runDir_ / std::filesystem::path(u8"数据库.mdb"), true, &earlier).ok());
    ASSERT_TRUE(earlier->AppendNamed(u"邀请记录", {{u"邀请人", jet::Value::Text(u"张三")},
                                                  {u"被邀请人", jet::Value::Text(u"旧人")},
                                                  {u"微信群", jet::Value::Text(u"派对群emoji emoji1f389 ")}}).ok());
  }
  store_.InsertInvitation("张三", "新人", "派对群emoji emoji1f389 ", "d");
  store_.InsertInvitation("张三", "别人", "别的群", "d");
  AddMember("1", "张三", "@m1", "派对群<span class=\"emoji emoji1f389\"></span>");
  context_.model.TickMember(context_.model.Snapshot().members[0].id, true);
  std::string asked;
  std::function<void(std::stop_token)> yes;
  ClearInvitations(context_, [&](const std::string& question, auto onYes, auto) {
    asked = question;
    yes = std::move(onYes);
  });
  EXPECT_NE(asked.find("共2条"), std::string::npos) << asked;
  ASSERT_TRUE(yes);
  yes({});
  EXPECT_EQ(store_.CountRows("邀请记录"), 1);  // the other group's row stays
  EXPECT_EQ(view_.LogTexts().back(), "清空邀请统计：删除群【派对群🎉】张三的邀请记录2条\r\n");
}

}  // namespace
}  // namespace qunbot::testing
