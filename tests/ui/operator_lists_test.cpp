// The operator's lists without a service: the name filter, the search button and the admin
// commands on real list widgets.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QMenu>
#include <QPushButton>
#include <QWidget>

#include "net/text_helpers.h"
#include "robot/robot_context.h"
#include "ui/name_filter.h"
#include "ui/operator_lists.h"
#include "ui/report_list.h"

namespace qunbot {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }
std::string L(const char* utf8) { return Utf8ToLocal(utf8); }

TEST(NameFilterTest, ContainmentNeverStartsInsideADoubleByteCharacter) {
  // "\xB0\xA1" is one character whose second byte, followed by "\xB0", would read as "\xA1\xB0".
  const struct {
    std::string text, filter;
    bool contained;
  } cases[] = {
      {L("张三"), L("张"), true},
      {L("李四"), L("张"), false},
      {"abc", "", true},
      {"", "", false},
      {"", "a", false},
      {"Abc", "a", false},  // case matters
      {"\xB0\xA1\xB0\xA1", "\xA1\xB0", false},
      {"a\xB0\xA1", "\xB0\xA1", true},
      {"\xB0\x41", "A", false},  // a trail byte that looks like a letter
      {"x\x41", "A", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ContainsFilter(c.text, c.filter), c.contained) << LocalToUtf8(c.text) << " / " << LocalToUtf8(c.filter);
  }
}

// The controls the handlers use, named as on the main window.
class ListsFixture : public ::testing::Test {
 protected:
  ListsFixture() {
    groups_ = new ReportList({{U("序号"), 40}, {U("群名称"), 100}, {U("username"), 140}, {U("总邀请"), 70},
                              {U("计次邀请"), 70}},
                             &window_);
    groups_->setObjectName(U("超级列表框_微信群"));
    groups_->setGeometry(11, 12, 421, 172);
    members_ = new ReportList({{U("序号"), 40}, {U("昵称"), 50}, {U("群昵称"), 60}, {U("username"), 80},
                               {U("邀请统计"), 70}, {U("微信群"), 60}, {U("群id"), 50}},
                              &window_);
    members_->setObjectName(U("超级列表框_群成员"));
    admins_ = new ReportList({{U("序号"), 40}, {U("所在群"), 80}, {U("群id"), 80}, {U("群昵称"), 100}, {U("id"), 80}},
                             &window_);
    admins_->setObjectName(U("超级列表框_管理员"));
    search_ = new QLineEdit(&window_);
    search_->setObjectName(U("编辑框_搜索成员昵称"));
    button_ = new QPushButton(U("搜索"), &window_);
    button_->setObjectName(U("按钮1"));
    lists_ = new OperatorLists(context_, &window_);
  }

  void AddMember(const char* number, const char* groupNick, const char* userName) {
    const int row = members_->AppendRow(U(number));
    members_->SetCell(row, 2, U(groupNick));
    members_->SetCell(row, 3, U(userName));
    members_->SetCell(row, 5, U("测试群"));
    members_->SetCell(row, 6, U("@@g"));
  }
  QStringList Column(ReportList* list, int column) {
    QStringList cells;
    for (int row = 0; row < list->RowCount(); ++row) cells << list->Cell(row, column);
    return cells;
  }

  RobotContext context_;
  QWidget window_;
  ReportList* groups_;
  ReportList* members_;
  ReportList* admins_;
  QLineEdit* search_;
  QPushButton* button_;
  OperatorLists* lists_;
};

TEST_F(ListsFixture, DoubleClickAnywhereOnTheGroupListWithoutAGroupEmptiesTheMembers) {
  // A double-click below the rows counts as well: the selected row decides, not the row clicked.
  const struct {
    const char* what;
    int selected;  // -1: none
    const char* userName;
  } cases[] = {{"no row selected", -1, "@@g"}, {"selected row without user name", 0, ""}};
  for (const auto& c : cases) {
    groups_->DeleteAllRows();
    const int row = groups_->AppendRow(U("1"));
    groups_->SetCell(row, 2, U(c.userName));
    groups_->clearSelection();
    if (c.selected >= 0) groups_->topLevelItem(c.selected)->setSelected(true);
    members_->DeleteAllRows();
    AddMember("1", "张三", "@m1");
    const QPointF below(10, groups_->viewport()->height() - 2);
    QMouseEvent click(QEvent::MouseButtonDblClick, below, groups_->viewport()->mapToGlobal(below), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(groups_->viewport(), &click);
    EXPECT_EQ(members_->RowCount(), 0) << c.what;
    EXPECT_FALSE(lists_->Busy()) << c.what;
  }
}

TEST_F(ListsFixture, SearchDropsRowsWithoutTheTextAndKeepsNumbers) {
  const struct {
    const char* text;
    QStringList kept;
  } cases[] = {{"张", {U("1"), U("3")}}, {"", {U("1"), U("2"), U("3")}}, {"无人", {}}};
  for (const auto& c : cases) {
    members_->DeleteAllRows();
    AddMember("1", "张三", "@m1");
    AddMember("2", "小李", "@m2");
    AddMember("3", "张小明", "@m3");
    AddMember("4", "", "@m4");
    search_->setText(U(c.text));
    button_->click();
    EXPECT_EQ(Column(members_, 0), c.kept) << c.text;
  }
}

TEST_F(ListsFixture, AdminsAreAddedFromTickedMembersAndDeletedByTheirTicks) {
  AddMember("1", "张三", "@m1");
  AddMember("2", "小李", "@m2");
  AddMember("3", "王五", "@m3");
  members_->SetTicked(0, true);
  members_->SetTicked(2, true);
  lists_->RunMenuCommand(U("增加管理员"));
  EXPECT_EQ(Column(admins_, 0), (QStringList{U("1"), U("2")}));
  EXPECT_EQ(Column(admins_, 1), (QStringList{U("测试群"), U("测试群")}));
  EXPECT_EQ(Column(admins_, 2), (QStringList{U("@@g"), U("@@g")}));
  EXPECT_EQ(Column(admins_, 3), (QStringList{U("张三"), U("王五")}));
  EXPECT_EQ(Column(admins_, 4), (QStringList{U("@m1"), U("@m3")}));

  members_->SetTicked(0, false);
  lists_->RunMenuCommand(U("增加管理员"));  // 王五 again: a third row numbered 3
  EXPECT_EQ(Column(admins_, 0), (QStringList{U("1"), U("2"), U("3")}));
  admins_->SetTicked(0, true);
  admins_->SetTicked(1, true);
  lists_->RunMenuCommand(U("删除管理员"));
  EXPECT_EQ(Column(admins_, 0), QStringList{U("3")});
  EXPECT_EQ(Column(admins_, 3), QStringList{U("王五")});
  EXPECT_FALSE(lists_->Busy());
}

// Never an admin of no group: a ticked row without its group takes the group the list shows (the
// one its other rows name); with no group anywhere in the list the row is refused.
TEST_F(ListsFixture, AnAdminRowAlwaysNamesAGroup) {
  AddMember("1", "张三", "@m1");
  const int bare = members_->AppendRow(U("2"));
  members_->SetCell(bare, 2, U("小李"));
  members_->SetCell(bare, 3, U("@m2"));
  members_->SetTicked(bare, true);
  lists_->RunMenuCommand(U("增加管理员"));
  EXPECT_EQ(Column(admins_, 1), QStringList{U("测试群")});
  EXPECT_EQ(Column(admins_, 2), QStringList{U("@@g")});
  EXPECT_EQ(Column(admins_, 4), QStringList{U("@m2")});

  members_->DeleteRow(0);  // now no row names a group
  lists_->RunMenuCommand(U("增加管理员"));
  EXPECT_EQ(admins_->RowCount(), 1);
}

}  // namespace
}  // namespace qunbot
