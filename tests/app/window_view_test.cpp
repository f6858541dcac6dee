// The main window as a view of the robot's model: a worker's changes never wait for the window and
// show once the window serves its events; the operator's edits reach the model at once; notices
// and questions are shown from the event loop.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

#include "app/main_window.h"
#include "app/tab_control.h"
#include "app/tray_notifier.h"
#include "app/window_view.h"
#include "net/text_helpers.h"
#include "storage/invitation_store.h"
#include "ui/operator_lists.h"
#include "ui/report_list.h"

namespace qunbot {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }
std::string L(const char* utf8) { return Utf8ToLocal(utf8); }

class WindowViewTest : public ::testing::Test {
 protected:
  WindowViewTest() : view_(robot_, &window_, &tray_) {
    view_.SetNoticeHandler([this](const QString& text) { notices_ << text; });
  }
  ~WindowViewTest() override {
    robot_.RequestStop();
    robot_.WaitStopped(10000);
  }
  template <typename W>
  W* Control(const char* name) {
    return window_.Control<W>(U(name));
  }

  QTemporaryDir run_;
  Robot robot_{{.runDir = run_.path().toStdString()}};
  MainWindow window_;
  TrayNotifier tray_;
  WindowView view_;
  QStringList notices_;
};

TEST_F(WindowViewTest, AWorkersChangesNeverWaitForTheWindowAndShowWhenItServesEvents) {
  RobotModel& model = robot_.Model();
  // The window thread serves no event while the worker runs: a worker that waited would hang here.
  std::thread worker([&] {
    model.SetOn(Setting::kKeywordKick, true);
    model.SetText(Setting::kKeywords, L("招代理\r\n卖东西"));
    model.ReplaceGroups({{.number = "1", .name = L("测试群"), .userName = "@@g", .ticked = true}});
    model.Log(L("第一行\r\n"));
    model.SetStatus(L("连接状态：已登录"));
    model.SetTimerInterval(RobotTimer::kSyncCheck, 6000);
    model.Notice(L("建立数据库"));
  });
  worker.join();
  EXPECT_FALSE(Control<QCheckBox>("选择框_关键字踢人")->isChecked());  // not shown yet
  EXPECT_TRUE(notices_.isEmpty());

  ASSERT_TRUE(QTest::qWaitFor([&] { return !notices_.isEmpty(); }));
  EXPECT_EQ(notices_, QStringList{U("建立数据库")});
  EXPECT_TRUE(Control<QCheckBox>("选择框_关键字踢人")->isChecked());
  EXPECT_EQ(Control<QPlainTextEdit>("编辑框2")->toPlainText(), U("招代理\n卖东西"));
  ReportList* groups = window_.List(U("超级列表框_微信群"));
  ASSERT_EQ(groups->RowCount(), 1);
  EXPECT_EQ(groups->Cell(0, 1), U("测试群"));
  EXPECT_TRUE(groups->IsTicked(0));
  EXPECT_TRUE(Control<QPlainTextEdit>("编辑框_jilu")->toPlainText().endsWith(U(" 第一行\n")));
  EXPECT_EQ(Control<QLabel>("标签_连接状态")->text(), U("连接状态：已登录"));
  EXPECT_EQ(window_.Timer(U("时钟1"))->interval(), 6000);
  EXPECT_TRUE(window_.Timer(U("时钟1"))->isActive());
}

TEST_F(WindowViewTest, TheOperatorsEditsReachTheModelAtOnce) {
  RobotModel& model = robot_.Model();
  model.ReplaceGroups({{.number = "1", .name = L("测试群"), .userName = "@@g"}});
  QCheckBox* box = Control<QCheckBox>("选择框_链接踢人");
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
  EXPECT_TRUE(model.CurrentSettings().On(Setting::kLinkKick));
  Control<QLineEdit>("编辑框_字数")->setText(U("50"));
  EXPECT_EQ(model.CurrentSettings().Text(Setting::kLengthLimit), "50");
  Control<QPlainTextEdit>("编辑框_新人文字")->setPlainText(U("欢迎\n新朋友"));
  EXPECT_EQ(model.CurrentSettings().Text(Setting::kWelcomeText), L("欢迎\r\n新朋友"));
  window_.List(U("超级列表框_微信群"))->SetTicked(0, true);
  EXPECT_TRUE(model.Snapshot().groups[0].ticked);
  // A change the model makes on the window thread shows at once, and is no edit in turn.
  model.SetText(Setting::kLengthLimit, "80");
  EXPECT_EQ(Control<QLineEdit>("编辑框_字数")->text(), U("80"));
}

// The form shows and edits the settings of the chosen group: its own values in bold, the common
// ones elsewhere; a setting no group may have of its own is greyed out meanwhile.
TEST_F(WindowViewTest, TheFormShowsAndEditsAGroupsOwnValues) {
  RobotModel& model = robot_.Model();
  std::vector<GroupRow> groups(2);
  groups[0].name = L("测试群");
  groups[1].name = L("别的群");
  model.ReplaceGroups(groups);
  model.SetText(Setting::kLengthLimit, "200");
  model.SetGroupText(L("别的群"), Setting::kNoticeText, L("请守群规"));
  auto* scopes = Control<QComboBox>("组合框_设置对象");
  ASSERT_EQ(scopes->count(), 3);
  EXPECT_EQ(scopes->itemText(1), U("测试群"));

  scopes->setCurrentIndex(1);  // 测试群
  auto* limit = Control<QLineEdit>("编辑框_字数");
  EXPECT_EQ(limit->text(), U("200"));  // the common value until the group has its own
  EXPECT_FALSE(limit->font().bold());
  EXPECT_FALSE(Control<QPlainTextEdit>("编辑框_好友文字")->isEnabled());
  limit->setText(U("50"));
  QCheckBox* keywords = Control<QCheckBox>("选择框_关键字踢人");
  QTest::mouseClick(keywords, Qt::LeftButton, {}, QPoint(6, keywords->height() / 2));
  Settings settings = model.CurrentSettings();
  EXPECT_EQ(settings.Text(Setting::kLengthLimit, L("测试群")), "50");
  EXPECT_EQ(settings.Text(Setting::kLengthLimit), "200");
  EXPECT_TRUE(settings.On(Setting::kKeywordKick, L("测试群")));
  EXPECT_FALSE(settings.On(Setting::kKeywordKick));
  EXPECT_TRUE(limit->font().bold());

  scopes->setCurrentIndex(2);  // 别的群: its own notice, the common limit
  EXPECT_EQ(limit->text(), U("200"));
  EXPECT_EQ(Control<QLineEdit>("编辑框_违规")->text(), U("请守群规"));
  EXPECT_TRUE(Control<QLineEdit>("编辑框_违规")->font().bold());
  scopes->setCurrentIndex(0);  // the common values
  EXPECT_EQ(Control<QLineEdit>("编辑框_违规")->text(), U("因违规被移除群聊"));
  EXPECT_TRUE(Control<QPlainTextEdit>("编辑框_好友文字")->isEnabled());

  scopes->setCurrentIndex(1);
  Control<QPushButton>("按钮_清除群设置")->click();
  EXPECT_EQ(model.CurrentSettings().Own(L("测试群")), nullptr);
  EXPECT_EQ(limit->text(), U("200"));
  EXPECT_FALSE(limit->font().bold());
}

// A tab page shown later has no controls until it first shows; then they show what the model holds
// at that moment, take the operator's edits, and the operator's gestures work on its lists.
TEST_F(WindowViewTest, APageMadeWhenFirstShownShowsTheModelAndTakesEdits) {
  new OperatorLists(robot_, &window_);  // the window owns it
  RobotModel& model = robot_.Model();
  model.SetOn(Setting::kBroadcastOn, true);
  model.SetText(Setting::kBroadcastText, L("早上好"));
  BlacklistRow entry;
  entry.group = L("测试群");
  entry.member = L("甲");
  model.AddToBlacklist(entry);
  ASSERT_EQ(window_.Made<QCheckBox>(U("选择框_定时")), nullptr);
  ASSERT_EQ(window_.Made<ReportList>(U("超级列表框_黑名单")), nullptr);

  auto* messages = window_.Made<TabControl>(U("选择夹2"));
  messages->SetCurrentIndex(1);  // 群定时消息
  auto* on = window_.Made<QCheckBox>(U("选择框_定时"));
  ASSERT_NE(on, nullptr);
  EXPECT_TRUE(on->isChecked());
  EXPECT_EQ(window_.Made<QPlainTextEdit>(U("编辑框_定时文字"))->toPlainText(), U("早上好"));
  on->click();
  EXPECT_FALSE(model.CurrentSettings().On(Setting::kBroadcastOn));

  window_.Made<TabControl>(U("选择夹1"))->SetCurrentIndex(4);  // 黑名单
  ReportList* blacklist = window_.Made<ReportList>(U("超级列表框_黑名单"));
  ASSERT_NE(blacklist, nullptr);
  ASSERT_EQ(blacklist->RowCount(), 1);
  blacklist->SetTicked(0, true);
  window_.Made<QPushButton>(U("按钮_移出黑名单"))->click();
  EXPECT_EQ(blacklist->RowCount(), 0);
}

TEST_F(WindowViewTest, TheRemovalRecordAndTheBlacklistShowAndTheOperatorTakesNamesOff) {
  new OperatorLists(robot_, &window_);  // the window owns it
  RobotModel& model = robot_.Model();
  RemovedRow removal;
  removal.time = L("2024年5月3日15时4分5秒");
  removal.group = L("测试群");
  removal.member = L("甲");
  removal.rule = L("关键字：招代理");
  model.AddRemoval(removal);
  for (const char* name : {"甲", "乙"}) {
    BlacklistRow entry;
    entry.group = L("测试群");
    entry.member = L(name);
    entry.reason = L("刷屏");
    model.AddToBlacklist(entry);
  }
  ReportList* removals = window_.List(U("超级列表框_移除记录"));
  ASSERT_EQ(removals->RowCount(), 1);
  EXPECT_EQ(removals->Cell(0, 3), U("关键字：招代理"));
  ReportList* blacklist = window_.List(U("超级列表框_黑名单"));
  ASSERT_EQ(blacklist->RowCount(), 2);
  blacklist->SetTicked(0, true);
  Control<QPushButton>("按钮_移出黑名单")->click();
  ASSERT_EQ(blacklist->RowCount(), 1);
  EXPECT_EQ(blacklist->Cell(0, 2), U("乙"));
  EXPECT_EQ(blacklist->Cell(0, 0), U("1"));  // numbered again
}

TEST_F(WindowViewTest, AQuestionIsAnsweredFromTheEventLoop) {
  QStringList asked;
  view_.SetConfirmHandler([&](const QString& question) {
    asked << question;
    return false;
  });
  robot_.Model().ReplaceMembers({{.number = "1", .groupNick = L("张三"), .groupName = L("测试群"), .groupId = "@@g",
                                  .ticked = true}});
  robot_.Context().store->OpenInvitationStore(run_.path().toStdString());
  robot_.Context().store->InsertInvitation(L("张三"), L("李四"), L("测试群"), "2016");
  robot_.RunCommand(MenuCommand::kClearInvitations);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !robot_.OperatorBusy(); }));
  ASSERT_EQ(asked.size(), 1);
  EXPECT_TRUE(asked[0].contains(U("群【测试群】张三 1条"))) << asked[0].toStdString();
  // The worker's log line reaches the window through its event queue.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    return Control<QPlainTextEdit>("编辑框_jilu")->toPlainText().endsWith(U("清空邀请统计：已取消，没有删除记录\n"));
  }));
  robot_.Context().store->CloseInvitationStore();
}

// What is wrong with the database stays beside the status line until it is mended.
TEST_F(WindowViewTest, TheDatabasesFaultIsShownUntilMended) {
  QLabel* fault = Control<QLabel>("标签_数据库状态");
  ASSERT_NE(fault, nullptr);
  EXPECT_EQ(fault->text(), QString());
  std::thread worker([&] { robot_.Model().SetDatabaseFault(L("数据库.mdb 是空文件（0 字节）")); });
  worker.join();
  ASSERT_TRUE(QTest::qWaitFor([&] { return fault->text() == U("数据库.mdb 是空文件（0 字节）"); }));
  robot_.Model().SetDatabaseFault("");
  EXPECT_EQ(fault->text(), QString());
}

}  // namespace
}  // namespace qunbot

namespace qunbot {
namespace {

// A long failure wraps in the status line, its Chinese reason first, the whole text in the tool tip.
TEST_F(WindowViewTest, StatusLineWrapsAndExplainsALibraryFailureInChinese) {
  robot_.Model().SetStatus(
      L("连接状态：连接失败（获取二维码：无法连接 127.0.0.1：Failed to connect to 127.0.0.1 port 9 after 0 ms: "
        "Couldn't connect to server）"));
  auto* status = Control<QLabel>("标签_连接状态");
  const QString text = status->text();
  EXPECT_TRUE(text.startsWith(U("连接状态：连接失败（获取二维码：无法连接 127.0.0.1：连不上服务器"))) << text.toStdString();
  EXPECT_TRUE(text.endsWith(U("Couldn't connect to server）")));
  EXPECT_EQ(status->toolTip(), text);
  EXPECT_TRUE(status->wordWrap());
}

}  // namespace
}  // namespace qunbot
