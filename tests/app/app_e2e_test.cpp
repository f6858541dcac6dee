// The whole application offscreen against the simulator: start in a fresh run folder, log in by
// the simulator's scan and confirmation, list the groups, work the operator's lists and menu, and
// close with the backup, the log file and 配置.ini.
#include <gtest/gtest.h>

#include <functional>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "app/alert_sound.h"
#include "app/main_window.h"
#include "app/picture_box.h"
#include "app/robot_app.h"
#include "app/tray_notifier.h"
#include "app/window_view.h"
#include "net/text_helpers.h"
#include "robot/files/profile_file.h"
#include "robot/files/settings_file.h"
#include "sim/chat_sim.h"
#include "storage/invitation_store.h"
#include "ui/operator_lists.h"
#include "ui/report_list.h"
#include "webwx/service_config.h"
#include "webwx/webwx_client.h"

namespace qunbot {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }
std::string L(const char* utf8) { return Utf8ToLocal(utf8); }
constexpr int kWaitMs = 30000;

struct Seeded {
  std::string group1, group2;
};

Seeded SeedAccount(sim::ChatSim& chat) {
  chat.SetAccount("机器人", "@own0001");
  Seeded s;
  s.group1 = chat.AddGroup({.nickName = "测试群",
                            .members = {{"@m1", "张三", "", 0},
                                        {"@m2", "李四", "小李", 0},
                                        {"@m3", "张小明", "", 0},
                                        {"@m4", "王五", "", 0}}});
  s.group2 = chat.AddGroup({.nickName = "第二群", .members = {{"@m9", "赵六", "", 0}}});
  chat.AddGroup({.nickName = "未验证群", .verifyFlag = 8});           // VerifyFlag not "0"
  chat.AddFriend({.userName = "@friend01", .nickName = "好友"});        // one "@"
  chat.AddFriend({.userName = "@a@b@c", .nickName = "三个艾特"});       // three "@"
  return s;
}

class AppEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(run_.isValid());
    QDir(run_.path()).mkdir(U("数据库备份"));
    QDir(run_.path()).mkdir(U("监控记录"));
    ASSERT_TRUE(chat_.Start());
    seeded_ = SeedAccount(chat_);
    const QString serviceFile = QDir(run_.path()).filePath(QStringLiteral("service.ini"));
    ASSERT_TRUE(chat_.WriteServiceFile(serviceFile.toStdString()));
    MakeApp(serviceFile);
  }

  // A robot on the run folder, configured by `serviceFile`; notices are recorded and answered.
  void MakeApp(const QString& serviceFile) {
    AppOptions options;
    options.runDir = run_.path().toStdString();
    options.restrictToFirstCpu = false;
    std::string error;
    ASSERT_TRUE(LoadServiceConfig(serviceFile.toStdString(), &options.service, &error)) << error;
    app_ = std::make_unique<RobotApp>(std::move(options));
    app_->View().SetNoticeHandler([this](const QString& text) { notices_ << text; });
  }

  // A new robot on the same run folder and service, after the old one has shut down.
  void Restart() {
    AppOptions again;
    again.runDir = run_.path().toStdString();
    again.restrictToFirstCpu = false;
    again.service = app_->Bot().Context().client->Service();
    app_ = std::make_unique<RobotApp>(std::move(again));
    app_->View().SetNoticeHandler([this](const QString& text) { notices_ << text; });
  }
  // The running log's files, one after the other in name (date) order.
  QByteArray RunningLog() const {
    QByteArray running;
    const QDir logs(QDir(run_.path()).filePath(U("监控记录")));
    for (const QString& name : logs.entryList({U("* 运行记录.txt")}, QDir::Files, QDir::Name)) {
      QFile part(logs.filePath(name));
      EXPECT_TRUE(part.open(QIODevice::ReadOnly));
      running += part.readAll();
    }
    return running;
  }

  void TearDown() override {
    if (app_) {
      app_->Close();
      EXPECT_TRUE(app_->Shutdown(kWaitMs));
      app_.reset();
    }
  }

  QString Log() const { return app_->Window().Control<QPlainTextEdit>(U("编辑框_jilu"))->toPlainText(); }
  QString Status() const { return app_->Window().Control<QLabel>(U("标签_连接状态"))->text(); }
  // Requests the simulator received whose URL holds `part`.
  int RequestsTo(const std::string& part) const {
    int n = 0;
    for (const sim::RecordedRequest& request : chat_.Requests()) n += request.url.find(part) != std::string::npos;
    return n;
  }
  bool LoggedIn() {
    chat_.ScanQrCode();
    chat_.ConfirmLogin();
    return QTest::qWaitFor([&] { return Log().contains(U("获取微信群完毕")); }, kWaitMs);
  }
  ReportList* List(const char* name) const { return app_->Window().List(U(name)); }
  // Chooses a menu command `times` times in a row, then waits until the robot has run them and the
  // window has shown what they changed (their changes were posted to it before the robot idled).
  void Command(const char* text, int times = 1) {
    for (int i = 0; i < times; ++i) {
      for (QAction* action : app_->Window().MemberMenu()->actions()) {
        if (action->text() == U(text)) action->trigger();
      }
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app_->Lists().Busy(); }, kWaitMs)) << text;
    QCoreApplication::processEvents();
  }
  QStringList Column(const char* list, int column) const {
    QStringList cells;
    for (int row = 0; row < List(list)->RowCount(); ++row) cells << List(list)->Cell(row, column);
    return cells;
  }

  QTemporaryDir run_;
  sim::ChatSim chat_;
  Seeded seeded_;
  std::unique_ptr<RobotApp> app_;
  QStringList notices_;
};

TEST_F(AppEndToEnd, LoginListsMenusAndClosing) {
  app_->Start();
  // First start: the notice (nobody waits for it), then the log line; the window shows the QR code.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !notices_.isEmpty(); }, kWaitMs));
  EXPECT_EQ(notices_, QStringList{U("建立数据库")});
  EXPECT_TRUE(Log().contains(U("初次建立数据库")));
  // The login worker may already be fetching the code by now.
  EXPECT_TRUE(Status() == U("连接状态：未登录") || Status() == U("连接状态：等待扫码")) << Status().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return app_->Window().QrPicture()->HasPicture(); }, kWaitMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Status() == U("连接状态：等待扫码"); }, kWaitMs));
  QStringList questions;
  bool answer = false;
  app_->View().SetConfirmHandler([&](const QString& question) {
    questions << question;
    return answer;
  });

  chat_.ScanQrCode();
  chat_.ConfirmLogin();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Log().contains(U("获取微信群完毕")); }, kWaitMs)) << Log().toStdString();
  EXPECT_TRUE(Log().contains(U("微信登录成功\n")));
  EXPECT_EQ(Status(), U("连接状态：已登录"));
  EXPECT_TRUE(Log().contains(U(" 连接状态：等待扫码\n")));
  EXPECT_TRUE(Log().contains(U(" 连接状态：已登录\n")));

  // The log box shows the model's whole log at its first change, so the balloons may still be on
  // their way to the window.
  ASSERT_TRUE(QTest::qWaitFor([&] { return app_->Tray().Balloons().size() >= 2; }, kWaitMs));
  const std::vector<Balloon> balloons = app_->Tray().Balloons();
  EXPECT_EQ(balloons[0].title, L("微信登录成功"));
  EXPECT_EQ(balloons[0].text, L("后台运行成功"));
  EXPECT_EQ(balloons[0].kind, 1);
  EXPECT_EQ(balloons[1].title, L("获取微信群完毕"));
  EXPECT_NE(balloons[1].text.find(L("获取微信群列表完毕")), std::string::npos);
  EXPECT_EQ(app_->Tray().Record().szTip, L("微信登陆成功"));

  // Only the two groups are listed, numbered, unticked.
  ReportList* groups = List("超级列表框_微信群");
  EXPECT_EQ(Column("超级列表框_微信群", 0), (QStringList{U("1"), U("2")}));
  EXPECT_EQ(Column("超级列表框_微信群", 1), (QStringList{U("测试群"), U("第二群")}));
  EXPECT_EQ(Column("超级列表框_微信群", 2),
            (QStringList{QString::fromStdString(seeded_.group1), QString::fromStdString(seeded_.group2)}));
  EXPECT_FALSE(groups->IsTicked(0));
  QTimer* timer1 = app_->Window().Timer(U("时钟1"));
  QTimer* timer3 = app_->Window().Timer(U("时钟3"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return timer1->isActive(); }, kWaitMs));
  EXPECT_EQ(timer1->interval(), 6000);
  EXPECT_EQ(timer3->interval(), 60000);
  app_->OnTimer1();
  EXPECT_GE(timer1->interval(), 10000);
  EXPECT_LE(timer1->interval(), 50000);

  // The operator double-clicks the first group.
  groups->setCurrentItem(groups->topLevelItem(0));
  const QRect cell = groups->visualItemRect(groups->topLevelItem(0));
  // A real double click: the first press selects the row, the second one is the double click.
  QTest::mousePress(groups->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(groups->viewport(), Qt::LeftButton, {}, cell.center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return List("超级列表框_群成员")->RowCount() == 4; }, kWaitMs));
  EXPECT_EQ(Column("超级列表框_群成员", 2), (QStringList{U("张三"), U("小李"), U("张小明"), U("王五")}));
  EXPECT_EQ(Column("超级列表框_群成员", 5), QStringList(4, U("测试群")));

  // The right button opens "菜单" on the member list.
  ReportList* members = List("超级列表框_群成员");
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), members->viewport()->mapToGlobal(QPoint(5, 5)));
  QCoreApplication::sendEvent(members->viewport(), &menuEvent);
  EXPECT_TRUE(QTest::qWaitFor([&] { return app_->Window().MemberMenu()->isVisible(); }, kWaitMs));
  app_->Window().MemberMenu()->hide();

  // "查成员" with the filter 张 keeps the members whose name in the group holds it; chosen while a
  // double-click's load is still under way, it works on the list that load leaves.
  app_->Window().Control<QLineEdit>(U("编辑框_群成员"))->setText(U("张"));
  QTest::mouseDClick(groups->viewport(), Qt::LeftButton, {}, cell.center());
  Command("查成员");
  EXPECT_EQ(Column("超级列表框_群成员", 2), (QStringList{U("张三"), U("张小明")}));
  EXPECT_EQ(Column("超级列表框_群成员", 0), (QStringList{U("1"), U("2")}));
  app_->Window().Control<QLineEdit>(U("编辑框_群成员"))->setText(QString());
  Command("查成员");
  ASSERT_EQ(members->RowCount(), 4);

  EXPECT_TRUE(Log().endsWith(U("查成员【测试群】：4名成员的群昵称含“”\n")));

  // A command with nothing ticked says so.
  Command("增加管理员");
  EXPECT_TRUE(Log().endsWith(U(" 增加管理员：没有勾选的群成员\n")));
  EXPECT_EQ(List("超级列表框_管理员")->RowCount(), 0);

  // "增加管理员" twice on one ticked member gives two rows that differ only in 序号.
  members->SetTicked(1, true);
  Command("增加管理员");
  Command("增加管理员");
  EXPECT_EQ(Log().count(U(" 增加管理员【测试群】小李\n")), 2);
  EXPECT_EQ(Column("超级列表框_管理员", 0), (QStringList{U("1"), U("2")}));
  EXPECT_EQ(Column("超级列表框_管理员", 3), (QStringList{U("小李"), U("小李")}));
  EXPECT_EQ(Column("超级列表框_管理员", 4), (QStringList{U("@m2"), U("@m2")}));
  EXPECT_TRUE(members->IsTicked(1));
  members->SetTicked(1, false);

  // "踢掉群成员" on three ticked rows; the first removal fails and stays ticked.
  chat_.AddFault({.kind = sim::FaultKind::kErrorRet, .pathContains = "webwxupdatechatroom", .ret = 1, .count = 1});
  members->SetTicked(0, true);
  members->SetTicked(2, true);
  members->SetTicked(3, true);
  Command("踢掉群成员");
  EXPECT_EQ(Column("超级列表框_群成员", 2), (QStringList{U("张三"), U("小李")}));
  EXPECT_TRUE(members->IsTicked(0));
  const std::vector<sim::RemovedMember> removed = chat_.RemovedMembers();
  ASSERT_EQ(removed.size(), 2u);
  EXPECT_EQ(removed[0].member, "@m3");
  EXPECT_EQ(removed[1].member, "@m4");
  EXPECT_TRUE(Log().contains(U("【测试群】删除群成员张三失败（服务拒绝，代码 1）\n")));
  EXPECT_TRUE(Log().contains(U("【测试群】删除群成员张小明成功\n")));
  EXPECT_TRUE(Log().contains(U("【测试群】删除群成员王五成功\n")));
  const std::vector<Balloon> kicks = app_->Tray().Balloons();
  ASSERT_GE(kicks.size(), 5u);
  EXPECT_EQ(kicks[kicks.size() - 3].title, L("踢人提示"));
  EXPECT_EQ(kicks[kicks.size() - 3].text, L("【测试群】删除群成员张三失败"));
  EXPECT_EQ(kicks[kicks.size() - 3].kind, 2);
  EXPECT_EQ(kicks[kicks.size() - 1].kind, 1);
  // The two removals are rows of 移除记录, newest first in the window's list.
  EXPECT_EQ(Column("超级列表框_移除记录", 2), (QStringList{U("王五"), U("张小明")}));
  EXPECT_EQ(Column("超级列表框_移除记录", 3), (QStringList{U("手动踢人"), U("手动踢人")}));

  // "查明细" lists the records whose inviter, invitee or group holds the filter.
  InvitationStore& store = *app_->Bot().Context().store;
  store.InsertInvitation(L("张三"), L("李四"), L("测试群"), L("2016年5月3日12时30分5秒"));
  store.InsertInvitation(L("王五"), L("赵六"), L("第二群"), L("2016年5月4日"));
  store.InsertInvitation(L("赵六"), L("张小明"), L("第二群"), L("2016年5月5日"));
  app_->Window().Control<QLineEdit>(U("编辑框_群成员"))->setText(U("张"));
  Command("查明细", 2);  // chosen twice in a row: the second listing replaces the first
  EXPECT_EQ(app_->Window().Control<QPlainTextEdit>(U("编辑框_公告"))->toPlainText(),
            U("张三在2016年5月3日12时30分5秒邀请李四加入了测试群\n赵六在2016年5月5日邀请张小明加入了第二群\n"));
  EXPECT_TRUE(Log().endsWith(U(" 查明细：2条邀请记录含“张”\n")));

  // "清空邀请统计" asks first, naming the group, the member and the number of records; "no" keeps
  // them, "yes" deletes the ticked member's (张三, still ticked) records in its group only.
  store.InsertInvitation(L("张三"), L("王五"), L("第二群"), L("2016年5月6日"));
  Command("清空邀请统计");
  ASSERT_EQ(questions.size(), 1);
  EXPECT_TRUE(questions[0].contains(U("共1条"))) << questions[0].toStdString();
  EXPECT_TRUE(questions[0].contains(U("群【测试群】张三 1条"))) << questions[0].toStdString();
  EXPECT_TRUE(Log().endsWith(U(" 清空邀请统计：已取消，没有删除记录\n")));
  EXPECT_EQ(store.CountRows(L("邀请记录")), 4);
  answer = true;
  Command("清空邀请统计");
  EXPECT_TRUE(Log().endsWith(U(" 清空邀请统计：删除群【测试群】张三的邀请记录1条\n"))) << Log().toStdString();
  std::vector<std::string> inviters;
  store.ForEachInvitation([&](const std::string& inviter, const std::string&, const std::string& group,
                              const std::string&) {
    inviters.push_back(LocalToUtf8(inviter + "/" + group));
    return true;
  });
  EXPECT_EQ(inviters, (std::vector<std::string>{"王五/第二群", "赵六/第二群", "张三/第二群"}));

  // Closing: the store is closed, the database and the log copied, the settings saved.
  app_->Close();
  ASSERT_TRUE(app_->Closed());
  const AppClosing& closing = app_->Closing();
  ASSERT_FALSE(closing.backupFile.isEmpty());
  EXPECT_TRUE(closing.backupFile.endsWith(U("数据库.mdb")));
  EXPECT_TRUE(QFile::exists(closing.backupFile));
  ASSERT_FALSE(closing.logFile.isEmpty());
  EXPECT_EQ(QDir(run_.path()).filePath(U("监控记录")), QFileInfo(closing.logFile).absolutePath());
  QFile logFile(closing.logFile);
  ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
  const QByteArray bytes = logFile.readAll();
  EXPECT_EQ(bytes.toStdString(), L(Log().replace(U("\n"), U("\r\n")).toUtf8().constData()));
  // The running log holds the same lines, written as they came, in UTF-8.
  EXPECT_EQ(RunningLog().toStdString(), LocalToUtf8(Cp936ToLocal(bytes.toStdString())));
  EXPECT_TRUE(closing.settingsSaved);
  const ProfileFile settings = ProfileFile::Load(SettingsPath(app_->Bot().RunDir()));
  EXPECT_EQ(settings.ReadOr(L("群成员"), L("群成员")), L("张"));
  EXPECT_EQ(settings.ReadOr(L("选择框3"), L("选择框3")), L("假"));  // a first start ticks no rule
}

// A login the service refuses, or whose page comes cut short, fails with the reason in the state,
// the log and the notice, and a fresh code is shown without a click.
TEST_F(AppEndToEnd, RefusedOrUnreadableLoginShowsTheReasonAndAFreshCode) {
  app_->Start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Status() == U("连接状态：等待扫码"); }, kWaitMs));
  const QString web = QString::fromStdString(chat_.HostWithPort("wx.localhost"));
  const struct {
    const char* what;
    std::function<void()> fault;
    QString problem;
  } cases[] = {
      {"refused (1203)", [&] { chat_.RefuseLogin(1203); },
       U("服务拒绝，代码 1203：为了你的帐号安全，此微信号不能登录网页微信。")},
      {"page cut short",
       [&] { chat_.AddFault({.kind = sim::FaultKind::kTruncatedJson, .pathContains = "webwxnewloginpage"}); },
       web + U(" 的答复不完整或无法读取")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    notices_.clear();
    const int codes = RequestsTo("/jslogin");
    c.fault();
    chat_.ScanQrCode();
    chat_.ConfirmLogin();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices_.isEmpty(); }, kWaitMs));
    EXPECT_EQ(notices_, QStringList{U("登入失败：") + c.problem});
    EXPECT_TRUE(Log().contains(U(" 连接状态：连接失败（登录：") + c.problem + U("）\n"))) << Log().toStdString();
    EXPECT_FALSE(Log().contains(U("微信登录成功")));
    EXPECT_EQ(RequestsTo("/jslogin"), codes + 1);  // a fresh code, fetched before the notice
    EXPECT_EQ(Status(), U("连接状态：等待扫码"));
  }
  // The fresh code logs in.
  ASSERT_TRUE(LoggedIn());
  EXPECT_EQ(Status(), U("连接状态：已登录"));
}

// A click on the QR picture starts a new login; the groups ticked before come back ticked.
TEST_F(AppEndToEnd, ClicksOnTheQrPictureStartNewLoginsThatRefillTheGroups) {
  app_->Start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return app_->Window().QrPicture()->HasPicture(); }, kWaitMs));
  ASSERT_TRUE(LoggedIn());
  ReportList* groups = List("超级列表框_微信群");
  ASSERT_TRUE(QTest::qWaitFor([&] { return groups->RowCount() == 2; }, kWaitMs));
  groups->SetTicked(1, true);

  QTest::mouseClick(app_->Window().QrPicture(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return chat_.Phase() == sim::LoginPhase::kWaiting; }, kWaitMs));
  chat_.ScanQrCode();
  chat_.ConfirmLogin();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Log().count(U("恢复勾选的群1个、管理员0名")) == 1; }, kWaitMs))
      << Log().toStdString();
  EXPECT_EQ(Log().count(U("微信登录成功")), 2);
  // A fast re-login leaves no login code on screen: the scanning account's avatar, or nothing.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const std::string shown = app_->Bot().Model().QrPicture();
        return (shown.empty() || shown == chat_.AvatarBytes()) &&
               app_->Window().QrPicture()->HasPicture() == !shown.empty();
      },
      kWaitMs));
  EXPECT_EQ(groups->RowCount(), 2);
  EXPECT_FALSE(groups->IsTicked(0));
  EXPECT_TRUE(groups->IsTicked(1));
}

// The service stops accepting the session (Ret 1101): "登录已失效" in the log, a warning balloon
// and the alert sound, the state 登录失效; the loop stops (no more syncs) and a fresh code is shown
// without a click; the next login serves the same groups again.
TEST_F(AppEndToEnd, ExpiredSessionStopsTheLoopAndShowsAFreshCode) {
  app_->Start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return app_->Window().QrPicture()->HasPicture(); }, kWaitMs));
  ASSERT_TRUE(LoggedIn());
  ReportList* groups = List("超级列表框_微信群");
  // The list may be filled a moment after the login's log line; the tick must reach the robot
  // before the session expires.
  ASSERT_TRUE(QTest::qWaitFor([&] { return groups->RowCount() > 0; }, kWaitMs));
  groups->SetTicked(0, true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return app_->Bot().Model().Snapshot().groups.at(0).ticked; }, kWaitMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return RequestsTo("webwxsync") > 0; }, kWaitMs));
  const int codes = RequestsTo("/jslogin");
  const int sounds = app_->View().Sound()->PlayCount();

  chat_.ExpireSession();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Status() == U("连接状态：等待扫码"); }, kWaitMs));
  EXPECT_TRUE(Log().contains(U(" 连接状态：登录失效（同步消息：服务答复 Ret 1101，本次登录已失效）\n")))
      << Log().toStdString();
  EXPECT_TRUE(Log().contains(U(" 登录已失效，请重新扫码登录\n")));
  const std::vector<Balloon> balloons = app_->Tray().Balloons();
  ASSERT_FALSE(balloons.empty());
  EXPECT_EQ(balloons.back().title, L("登录已失效"));
  EXPECT_EQ(balloons.back().kind, 2);
  EXPECT_EQ(app_->View().Sound()->PlayCount(), sounds + 1);
  EXPECT_EQ(RequestsTo("/jslogin"), codes + 1);

  // The loop does not spin: while the new code is polled, nothing more goes to webwxsync.
  const int syncs = RequestsTo("webwxsync");
  const int polls = RequestsTo("mmwebwx-bin/login?");
  ASSERT_TRUE(QTest::qWaitFor([&] { return RequestsTo("mmwebwx-bin/login?") >= polls + 3; }, kWaitMs));
  EXPECT_EQ(RequestsTo("webwxsync"), syncs);

  chat_.ScanQrCode();
  chat_.ConfirmLogin();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Log().count(U("恢复勾选的群1个")) == 1; }, kWaitMs)) << Log().toStdString();
  EXPECT_TRUE(groups->IsTicked(0));
  EXPECT_EQ(Status(), U("连接状态：已登录"));
}

// No service at the configured port: the state says which host cannot be reached and why, the
// code is fetched again with growing waits, and it shows as soon as the service answers.
TEST_F(AppEndToEnd, UnreachableServiceIsReportedAndTheCodeComesWhenItAnswers) {
  QTemporaryDir certificates;
  sim::Options options;
  options.workDir = certificates.path().toStdString();
  auto later = std::make_unique<sim::ChatSim>(options);
  ASSERT_TRUE(later->Start());
  const int port = later->Port();
  const QString serviceFile = QDir(run_.path()).filePath(QStringLiteral("later.ini"));
  ASSERT_TRUE(later->WriteServiceFile(serviceFile.toStdString()));
  later->Stop();
  MakeApp(serviceFile);
  app_->Start();

  const QString host = U("login.wx.localhost:") + QString::number(port);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Log().contains(U("连接状态：连接失败")); }, kWaitMs));
  EXPECT_TRUE(Status().startsWith(U("连接状态：连接失败（获取二维码：无法连接 ") + host + U("：")))
      << Status().toStdString();
  EXPECT_FALSE(app_->Window().QrPicture()->HasPicture());

  options.port = port;
  later = std::make_unique<sim::ChatSim>(options);
  ASSERT_TRUE(later->Start());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Status() == U("连接状态：等待扫码"); }, kWaitMs));
  EXPECT_TRUE(app_->Window().QrPicture()->HasPicture());
  EXPECT_EQ(Log().count(U("连接状态：连接失败")), 1);  // said once, not at every retry
  app_->Close();
  EXPECT_TRUE(app_->Shutdown(kWaitMs));
  app_.reset();
}

TEST_F(AppEndToEnd, SecondStartShowsNoNoticeAndEachCloseWritesOneBackupAndOneLog) {
  app_->Start();
  app_->Close();
  ASSERT_TRUE(app_->Shutdown(kWaitMs));
  notices_.clear();
  Restart();
  app_->Start();
  EXPECT_TRUE(notices_.isEmpty());
  EXPECT_FALSE(Log().contains(U("初次建立数据库")));
  app_->Close();
  // Two closes, each with its own stamp (the stamps have seconds; the runs may share one).
  const QStringList backups = QDir(QDir(run_.path()).filePath(U("数据库备份"))).entryList(QDir::Files);
  QStringList logs = QDir(QDir(run_.path()).filePath(U("监控记录"))).entryList(QDir::Files);
  logs = logs.filter(QRegularExpression(U("秒\\.txt$")));  // the exit copies, not the running logs
  EXPECT_GE(backups.size(), 1);
  EXPECT_LE(backups.size(), 2);
  EXPECT_EQ(backups.size(), logs.size());
}

// Names show as the service's users see them: emoji markup as the emoji, every script as it is;
// the robot keeps and compares them as they arrived. At exit the log copy is code page 936 ("?"
// for what it lacks) while the running log and 配置.ini's lists keep every character, so the next
// login ticks the same group and lists the same admin.
TEST_F(AppEndToEnd, TheWindowShowsEmojiAndEveryScriptAndTheNextRunKeepsThem) {
  chat_.AddGroup({.nickName = "派对群<span class=\"emoji emoji1f389\"></span>",
                  .members = {{"@e1", "赵六<span class=\"emoji emoji1f602\"></span>", "", 0},
                              {"@k1", "김민수", "", 0},
                              {"@x1", "𠀀字😀", "", 0}}});
  app_->Start();
  ASSERT_TRUE(LoggedIn());
  // The window takes the group list's change on its own; the log line may come first.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return Column("超级列表框_微信群", 1) == QStringList{U("测试群"), U("第二群"), U("派对群🎉")}; }, kWaitMs))
      << Column("超级列表框_微信群", 1).join(u',').toStdString();
  EXPECT_EQ(app_->Bot().Model().Snapshot().groups.at(2).name, L("派对群emoji emoji1f389 "));  // as the rules see it

  ReportList* groups = List("超级列表框_微信群");
  const QRect cell = groups->visualItemRect(groups->topLevelItem(2));
  QTest::mousePress(groups->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(groups->viewport(), Qt::LeftButton, {}, cell.center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return List("超级列表框_群成员")->RowCount() == 3; }, kWaitMs));
  EXPECT_EQ(Column("超级列表框_群成员", 2), (QStringList{U("赵六😂"), U("김민수"), U("𠀀字😀")}));

  // The operator searches for what he sees.
  app_->Window().Control<QLineEdit>(U("编辑框_群成员"))->setText(U("😂"));
  Command("查成员");
  EXPECT_EQ(Column("超级列表框_群成员", 2), QStringList{U("赵六😂")});
  EXPECT_TRUE(Log().endsWith(U(" 查成员【派对群🎉】：1名成员的群昵称含“😂”\n"))) << Log().toStdString();
  app_->Window().Control<QLineEdit>(U("编辑框_群成员"))->setText(U("김"));
  Command("查成员");
  ASSERT_EQ(Column("超级列表框_群成员", 2), QStringList{U("김민수")});
  List("超级列表框_群成员")->SetTicked(0, true);
  Command("增加管理员");
  groups->SetTicked(2, true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return app_->Bot().Model().Snapshot().groups.at(2).ticked; }, kWaitMs));

  app_->Close();
  const AppClosing& closing = app_->Closing();
  QFile exitLog(closing.logFile);
  ASSERT_TRUE(exitLog.open(QIODevice::ReadOnly));
  const std::string bytes = exitLog.readAll().toStdString();
  EXPECT_EQ(bytes, LocalToCp936(app_->Bot().Model().LogText()));
  // One shown form of the group's name everywhere, whatever form the service gave (the members'
  // reply has the markup): the log, the running log (UTF-8), 配置.ini (the emoji escaped in code
  // page 936); the exit copy, in code page 936, has "?" for what it lacks.
  const std::string added = L("增加管理员【派对群🎉】");
  EXPECT_NE(bytes.find(LocalToCp936(L("增加管理员【派对群?】???"))), std::string::npos);
  const std::string running = RunningLog().toStdString();
  EXPECT_EQ(running, LocalToUtf8(app_->Bot().Model().LogText()));
  EXPECT_NE(running.find(LocalToUtf8(added + L("김민수"))), std::string::npos);
  EXPECT_EQ(running.find("emoji1f389"), std::string::npos);
  const ProfileFile kept = ProfileFile::Load(SettingsPath(app_->Bot().RunDir()));
  EXPECT_EQ(kept.ReadOr(L("勾选的群"), "1"), L("派对群\\u{1f389}"));
  EXPECT_EQ(kept.ReadOr(L("管理员名单"), L("1群")), L("派对群\\u{1f389}"));
  ASSERT_TRUE(app_->Shutdown(kWaitMs));

  Restart();
  app_->Start();
  ASSERT_TRUE(LoggedIn());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Log().contains(U("恢复勾选的群1个、管理员1名")); }, kWaitMs))
      << Log().toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return List("超级列表框_微信群")->IsTicked(2); }, kWaitMs));
  // The window shows the re-attached admin once it has taken the model's change.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Column("超级列表框_管理员", 3) == QStringList{U("김민수")}; }, kWaitMs))
      << Column("超级列表框_管理员", 3).join(u',').toStdString();
}

// One robot per run folder: a second qunbot on the same folder stops at once with status 2 and
// names the running one.
TEST_F(AppEndToEnd, ASecondRobotOnTheSameFolderStopsAndNamesTheFirst) {
  const QString serviceFile = QDir(run_.path()).filePath(QStringLiteral("service.ini"));
  QProcess first;
  first.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
  first.start(QStringLiteral(QUNBOT_BINARY), {U("--run-dir"), run_.path(), U("--service"), serviceFile});
  ASSERT_TRUE(first.waitForStarted());
  const QString lock = QDir(run_.path()).filePath(U("qunbot.lock"));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QFile file(lock);
    return file.open(QIODevice::ReadOnly) && file.readAll().startsWith("pid ");
  }, kWaitMs));

  QProcess second;
  second.start(QStringLiteral(QUNBOT_BINARY), {U("--run-dir"), run_.path(), U("--service"), serviceFile});
  ASSERT_TRUE(second.waitForFinished(kWaitMs));
  EXPECT_EQ(second.exitCode(), 2);
  const QString said = QString::fromLocal8Bit(second.readAllStandardError());
  EXPECT_TRUE(said.contains(U("is in use by another qunbot (pid ") + QString::number(first.processId()) + U(", started ")))
      << said.toStdString();

  first.terminate();  // SIGTERM: the closing steps run
  ASSERT_TRUE(first.waitForFinished(kWaitMs));
  EXPECT_EQ(first.exitCode(), 0);
  // Once the first has ended, the folder is free again.
  QProcess third;
  third.start(QStringLiteral(QUNBOT_BINARY), {U("--run-dir"), run_.path(), U("--service"), serviceFile});
  ASSERT_TRUE(third.waitForStarted());
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QFile file(lock);
    return file.open(QIODevice::ReadOnly) && file.readAll().contains(QByteArray::number(third.processId()));
  }, kWaitMs));
  third.terminate();
  ASSERT_TRUE(third.waitForFinished(kWaitMs));
}

}  // namespace
}  // namespace qunbot
