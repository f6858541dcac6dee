// The operator's gestures on real list widgets reach the robot's commands: a double-click on the
// group list, the search button, the menu.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "net/text_helpers.h"
#include "robot/robot.h"
#include "ui/operator_lists.h"
#include "ui/report_list.h"

namespace qunbot {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }
// Model text is local text; L turns UTF-8 literals into it, and MemberNames turns it back so
// results compare with UTF-8 literals.
std::string L(const char* utf8) { return Utf8ToLocal(utf8); }

// The controls the handlers use, named as on the main window.
class ListsFixture : public ::testing::Test {
 protected:
  // Each control gets the object name and column headings it has on the main window; OperatorLists
  // is built last, over the robot and the window that holds them.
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
    lists_ = new OperatorLists(robot_, &window_);
  }
  ~ListsFixture() override {
    // The robot is stopped in the body while window_ and its lists still exist; members are then
    // destroyed in reverse order, window_ first, then robot_, then runDir_.
    robot_.RequestStop();
    robot_.WaitStopped(10000);
  }
  // Waits until the robot has run the commands handed to it.
  bool Idle() { return QTest::qWaitFor([&] { return !lists_->Busy(); }, 10000); }
  std::vector<std::string> MemberNames() {
    std::vector<std::string> names;
    for (const MemberRow& row : robot_.Model().Snapshot().members) names.push_back(LocalToUtf8(row.groupNick));
    return names;
  }
  void SetModelMembers() {
    robot_.Model().ReplaceMembers({{.number = "1", .groupNick = L("张三"), .userName = "@m1"},
                                   {.number = "2", .groupNick = L("李四"), .userName = "@m2"}});
  }

  QTemporaryDir runDir_;
  // robot_ is declared after runDir_ because members start in declaration order and robot_'s run
  // folder is read from runDir_.
  Robot robot_{{.runDir = runDir_.path().toStdString()}};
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
  } cases[] = {{"no row selected", -1}, {"a selected row the robot does not list", 0}};
  for (const auto& c : cases) {
    groups_->DeleteAllRows();
    groups_->AppendRow(U("1"));
    groups_->clearSelection();
    if (c.selected >= 0) groups_->topLevelItem(c.selected)->setSelected(true);
    SetModelMembers();
    // Two pixels above the viewport's bottom lies below the single row, so no row is under the
    // click.
    const QPointF below(10, groups_->viewport()->height() - 2);
    QMouseEvent click(QEvent::MouseButtonDblClick, below, groups_->viewport()->mapToGlobal(below), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the double-click at once, without the event loop; Idle then waits for the
    // command it handed to the robot.
    QCoreApplication::sendEvent(groups_->viewport(), &click);
    ASSERT_TRUE(Idle()) << c.what;
    EXPECT_TRUE(MemberNames().empty()) << c.what;
  }
}

TEST_F(ListsFixture, TheSearchButtonAndTheMenuReachTheRobot) {
  SetModelMembers();
  // The search reads its text from the model setting, so "李" keeps 李四 and drops 张三.
  robot_.Model().SetText(Setting::kSearchText, L("李"));
  button_->click();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(MemberNames(), std::vector<std::string>{"李四"});
  lists_->RunMenuCommand(U("删除管理员"));
  ASSERT_TRUE(Idle());
  EXPECT_NE(robot_.Model().LogText().find(L("删除管理员：没有勾选的管理员")), std::string::npos);
  // An unknown name queues nothing, so Busy is already false without waiting for Idle.
  lists_->RunMenuCommand(U("没有这个命令"));  // not a command of the menu: nothing
  EXPECT_FALSE(lists_->Busy());
}

}  // namespace
}  // namespace qunbot
