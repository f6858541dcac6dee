// The dialog 日常工作 on real widgets offscreen, over a real robot and store: each tab's gestures
// reach the robot, and what the robot refuses shows in the tab's note line with nothing changed.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include "net/text_helpers.h"
#include "robot/daily/daily_work_keeper.h"
#include "robot/robot.h"
#include "storage/invitation_store.h"
#include "ui/daily_answers_tab.h"
#include "ui/daily_backup_tab.h"
#include "ui/daily_requests_tab.h"
#include "ui/daily_schedules_tab.h"
#include "ui/daily_work_dialog.h"

namespace qunbot {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }
std::string L(const char* utf8) { return Utf8ToLocal(utf8); }

class DailyDialogTest : public ::testing::Test {
 protected:
  DailyDialogTest() : robot_(RobotParts{.runDir = dir_.path().toStdString()}) {
    robot_.Start();
    robot_.Model().ReplaceGroups({{.number = "1", .name = L("测试群"), .userName = "@@g", .ticked = true}});
    dialog_ = new DailyWorkDialog(robot_, nullptr);
    dialog_->Open();
  }
  ~DailyDialogTest() override {
    delete dialog_;
    robot_.Close();
  }
  template <typename T>
  T* Find(const char* name) {
    T* widget = dialog_->findChild<T*>(U(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  QTemporaryDir dir_;
  Robot robot_;
  DailyWorkDialog* dialog_ = nullptr;
};

TEST_F(DailyDialogTest, TabsReachTheRobotAndShowWhatItRefuses) {
  QStringList titles;
  for (int i = 0; i < dialog_->Tabs()->count(); ++i) titles << dialog_->Tabs()->tabText(i);
  EXPECT_EQ(titles, (QStringList{U("智能回复"), U("定时发送"), U("好友申请"), U("备份")}));

  // 智能回复: added, refused when too long (nothing written), changed.
  auto* answers = static_cast<DailyAnswersTab*>(dialog_->Tabs()->widget(0));
  Find<QLineEdit>("编辑框_问题")->setText(U("*价格*"));
  Find<QPlainTextEdit>("编辑框_答案")->setPlainText(U("九块九\n包邮"));
  EXPECT_TRUE(answers->Add());
  Find<QLineEdit>("编辑框_问题")->setText(QString(300, QChar(u'问')));
  EXPECT_FALSE(answers->Add());
  EXPECT_TRUE(Find<QLabel>("标签_智能回复提示")->text().contains(U("最多 255 个字")));
  std::vector<ReplyRow> rows;
  ASSERT_TRUE(robot_.Context().store->ListReplies(&rows));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].answer, L("九块九\r\n包邮"));
  Find<QTableWidget>("列表_智能回复")->selectRow(0);
  EXPECT_EQ(Find<QLineEdit>("编辑框_问题")->text(), U("*价格*"));
  Find<QPlainTextEdit>("编辑框_答案")->setPlainText(U("八块八"));
  EXPECT_TRUE(answers->ChangeChosen());
  ASSERT_TRUE(robot_.Context().store->ListReplies(&rows));
  EXPECT_EQ(rows.at(0).answer, L("八块八"));

  // 定时发送: a bad time is said and nothing kept; a good one is listed for the ticked group.
  auto* schedules = static_cast<DailySchedulesTab*>(dialog_->Tabs()->widget(1));
  Find<QLineEdit>("编辑框_定时时间")->setText(U("25:00"));
  EXPECT_FALSE(schedules->Add());
  EXPECT_TRUE(Find<QLabel>("标签_定时发送提示")->text().contains(U("不对")));
  EXPECT_TRUE(robot_.Daily().Schedules().empty());
  Find<QLineEdit>("编辑框_定时时间")->setText(U("9:30"));
  Find<QListWidget>("列表_定时群")->item(0)->setCheckState(Qt::Checked);
  Find<QPlainTextEdit>("编辑框_定时发送文字")->setPlainText(U("早安{群名}"));
  EXPECT_TRUE(schedules->Add());
  ASSERT_EQ(robot_.Daily().Schedules().size(), 1u);
  EXPECT_EQ(robot_.Daily().Schedules()[0].time, "09:30");
  EXPECT_EQ(robot_.Daily().Schedules()[0].groups, std::vector<std::string>{L("测试群")});
  EXPECT_EQ(Find<QTableWidget>("列表_定时发送")->rowCount(), 1);

  // 好友申请: a kept request is listed and ignored.
  robot_.Context().friendRequests.Add({0, "@new", "t", L("新朋友"), L("你好"), "now"});
  dialog_->Refresh();
  auto* list = Find<QTableWidget>("列表_好友申请");
  ASSERT_EQ(list->rowCount(), 1);
  EXPECT_EQ(list->item(0, 1)->text(), U("新朋友"));
  list->selectRow(0);
  EXPECT_TRUE(static_cast<DailyRequestsTab*>(dialog_->Tabs()->widget(2))->AnswerChosen(false));
  EXPECT_TRUE(robot_.Context().friendRequests.List().empty());

  // 备份: the settings are kept in their plain form.
  Find<QLineEdit>("编辑框_备份时间")->setText(U("3:05"));
  Find<QSpinBox>("编辑框_备份保留天数")->setValue(7);
  EXPECT_TRUE(static_cast<DailyBackupTab*>(dialog_->Tabs()->widget(3))->Save());
  EXPECT_EQ(robot_.Daily().Backup(), (BackupSettings{"03:05", 7}));
}

}  // namespace
}  // namespace qunbot
