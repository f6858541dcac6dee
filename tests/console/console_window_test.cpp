// The web console beside the real main window (offscreen), logged in to the simulator over
// loopback HTTPS: both act on one state at once and each sees the other's changes; they show the
// same chart; no ticket or cookie of the service ever leaves through the console; and a real
// headless Chromium, driven by playwright-core, runs the robot through the page.
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <mutex>
#include <thread>

#include "app/chart_dialog.h"
#include "app/console_start.h"
#include "app/main_window.h"
#include "net/local_text_codec.h"
#include "net/text_helpers.h"
#include "tests/console/console_client.h"
#include "tests/console/window_console_test.h"
#include "tests/e2e/robot_window.h"
#include "ui/daily_work_dialog.h"
#include "ui/report_list.h"
#include "webwx/webwx_client.h"

namespace qunbot::e2e {
namespace {

using Json = nlohmann::json;
using testing::Answer;
using testing::ConsoleClient;

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

class ConsoleWindowTest : public WindowConsoleTest {
 protected:
  // A setting as the console's state shows it: the text, or "on"/"off".
  std::string ConsoleSetting(const Json& state, const std::string& control) {
    for (const Json& setting : state["settings"]) {
      if (setting["control"] != control) continue;
      return setting.contains("on") ? (setting["on"].get<bool>() ? "on" : "off")
                                    : setting["text"].get<std::string>();
    }
    return "?";
  }
  std::string WindowSetting(const std::string& control) {
    MainWindow& window = robot_->Window();
    if (auto* box = window.Control<QCheckBox>(Q(control))) return box->isChecked() ? "on" : "off";
    if (auto* edit = window.Control<QLineEdit>(Q(control))) return edit->text().toStdString();
    return "?";
  }
  RowId GroupRowId(const std::string& userName) {
    for (const GroupRow& row : robot_->Bot().Model().Snapshot().groups) {
      if (row.userName == userName) return row.id;
    }
    return 0;
  }

};

TEST_F(ConsoleWindowTest, WindowAndConsoleActOnOneStateAtOnce) {
  // The console's address holds its token: it goes to the standard output only, never into the
  // log (the running log and the exit copy are files in the run folder).
  EXPECT_EQ(LocalToUtf8(robot_->Bot().Model().LogText()).find(console_->Token()), std::string::npos);

  // A change in the console shows in the window; one in the window shows in the console.
  ASSERT_EQ(client_->Post("/api/setting", Json{{"control", "编辑框_字数"}, {"text", "50"}}).status,
            200);
  EXPECT_TRUE(WaitUntil([&] { return WindowSetting("编辑框_字数") == "50"; }));
  SetBox("选择框_链接踢人", true);
  EXPECT_EQ(ConsoleSetting(client_->Get("/api/state").Json(), "选择框_链接踢人"), "on");
  TickGroup(group_, true);
  EXPECT_TRUE(client_->Get("/api/state").Json()["groups"][0]["ticked"].get<bool>());

  // Both at once: four console clients flip their own settings while the window edits others.
  const std::vector<std::string> consoleBoxes = {"选择框_关键字踢人", "选择框_图片踢人",
                                                 "选择框_二维码踢人", "选择框_双踢"};
  const std::vector<std::string> windowBoxes = {"选择框_好友", "选择框_人数", "选择框_新人"};
  std::atomic<int> refused{0};
  std::vector<std::thread> clients;
  for (size_t i = 0; i < consoleBoxes.size(); ++i) {
    clients.emplace_back([&, i] {
      for (int n = 0; n < 40; ++n) {
        const Json change{{"control", consoleBoxes[i]}, {"on", n % 2 == 0}};
        if (client_->Post("/api/setting", change).status != 200) ++refused;
        if (client_
                ->Post("/api/setting",
                       Json{{"control", "编辑框_违规"}, {"text", "提示" + std::to_string(i)}})
                .status != 200) {
          ++refused;
        }
        if (client_->Get("/api/state").status != 200) ++refused;
      }
    });
  }
  for (int n = 0; n < 60; ++n) {
    SetBox(windowBoxes[n % windowBoxes.size()].c_str(), n % 2 == 0);
    SetText("编辑框_定时", std::to_string(n));
    QTest::qWait(2);
  }
  for (std::thread& client : clients) client.join();
  EXPECT_EQ(refused.load(), 0);
  // The last word of each side holds, and all three agree: window, model, console (the window shows
  // the console's last changes once it has served the changes queued for it).
  auto disagreements = [&] {
    const Json state = client_->Get("/api/state").Json();
    std::vector<std::string> differ;
    for (const SettingSpec& spec : SettingTable()) {
      const std::string control = LocalToUtf8(spec.control);
      if (WindowSetting(control) == "?") continue;  // a multi-line box
      if (ConsoleSetting(state, control) != WindowSetting(control)) differ.push_back(control);
    }
    for (const std::string& box : consoleBoxes) {
      if (WindowSetting(box) != "off") differ.push_back(box);
    }
    return differ;
  };
  EXPECT_TRUE(WaitUntil([&] { return disagreements().empty(); }));
  EXPECT_EQ(disagreements(), std::vector<std::string>{});
  EXPECT_EQ(WindowSetting("编辑框_定时"), "59");
  EXPECT_EQ(WindowSetting("选择框_新人"), "off");  // n = 59 set it last
}

TEST_F(ConsoleWindowTest, TheDailyWorkDialogAndTheConsoleShareTheirWork) {
  QTest::mouseClick(robot_->Window().Control<QPushButton>(Q("按钮_日常工作")), Qt::LeftButton);
  DailyWorkDialog& daily = robot_->Daily();
  ASSERT_TRUE(daily.isVisible());
  daily.findChild<QLineEdit*>(Q("编辑框_问题"))->setText(Q("*价格*"));
  daily.findChild<QPlainTextEdit*>(Q("编辑框_答案"))->setPlainText(Q("九块九"));
  QTest::mouseClick(daily.findChild<QPushButton*>(Q("按钮_添加回复")), Qt::LeftButton);
  const Json answers = client_->Get("/api/answers").Json()["answers"];
  ASSERT_EQ(answers.size(), 2u);  // after the fixture's own row
  EXPECT_EQ(answers[1]["question"], "*价格*");
  EXPECT_EQ(answers[1]["answer"], "九块九");

  ASSERT_EQ(client_->Post("/api/schedules", Json{{"days", "工作日"}, {"time", "20:00"}, {"text", "活动提醒"}}).status, 200);
  QTest::mouseClick(daily.findChild<QPushButton*>(Q("按钮_刷新日常工作")), Qt::LeftButton);
  auto* schedules = daily.findChild<QTableWidget*>(Q("列表_定时发送"));
  ASSERT_EQ(schedules->rowCount(), 1);
  EXPECT_EQ(schedules->item(0, 2)->text(), Q("20:00"));
}

TEST_F(ConsoleWindowTest, TheWindowAndTheConsoleShowTheSameChart) {
  TickGroup(group_, true);
  sim_->InjectInvitation(group_, "老板", {"新人甲", "新人乙"});
  ASSERT_TRUE(WaitUntil([&] { return InvitationRows().size() == 2; }, 30000));

  MainWindow& window = robot_->Window();
  ChartDialog& chart = robot_->Chart();
  QSignalSpy shown(&chart, &ChartDialog::chartShown);
  QTest::mouseClick(window.Control<QPushButton>(Q("按钮_邀请图表")), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return shown.count() >= 1; }));
  EXPECT_TRUE(chart.isVisible());
  const std::string everyGroup = chart.Svg().toStdString();
  chart.Choose(GroupRowId(group_));
  chart.Refresh();
  ASSERT_TRUE(WaitUntil([&] { return shown.count() >= 2; }));
  const std::string oneGroup = chart.Svg().toStdString();
  EXPECT_TRUE(QSvgRenderer(chart.Svg()).isValid());

  EXPECT_EQ(client_->Get("/api/chart?group=all").body, everyGroup);
  EXPECT_EQ(client_->Get("/api/chart?group=" + std::to_string(GroupRowId(group_))).body, oneGroup);
  EXPECT_NE(oneGroup.find("【测试群】"), std::string::npos);
  EXPECT_NE(oneGroup.find("1. 老板</text>"),
            std::string::npos);  // both invitees are still in the group
  EXPECT_NE(oneGroup.find("共2条"), std::string::npos);
}

TEST_F(ConsoleWindowTest, NoTicketOrCookieOfTheServiceLeavesThroughTheConsole) {
  TickGroup(group_, true);
  sim_->InjectText(group_, "@m1", "大家好");
  WaitHandled();
  const WebWxSession session = robot_->Bot().Context().client->Session();
  std::vector<std::string> secrets = {session.skey, session.wxsid, session.pass_ticket,
                                      session.webwx_data_ticket};
  for (std::string_view jar = session.CookieJar; !jar.empty();) {  // every cookie's value
    const size_t end = std::min(jar.find(';'), jar.size());
    const std::string_view pair = jar.substr(0, end);
    if (pair.find('=') != std::string_view::npos)
      secrets.emplace_back(pair.substr(pair.find('=') + 1));
    jar.remove_prefix(std::min(end + 1, jar.size()));
  }
  std::erase_if(secrets, [](const std::string& secret) { return secret.size() < 6; });
  ASSERT_GE(secrets.size(), 4u);

  std::string everything;
  for (const char* path :
       {"/", "/console.js", "/console.css", "/api/state", "/api/log", "/api/chart?group=all"}) {
    const Answer answer = client_->Get(path);
    EXPECT_EQ(answer.status, 200) << path;
    everything += answer.body;
    for (const auto& [name, value] : answer.headers) everything += name + ": " + value + "\n";
  }
  everything += LocalToUtf8(robot_->Bot().Model().LogText());  // the console's own lines among them
  for (const std::string& secret : secrets) {
    EXPECT_EQ(everything.find(secret), std::string::npos)
        << "a secret of the service left through the console";
    EXPECT_EQ(everything.find(UrlEncode(secret)), std::string::npos);
  }
}

// The page in a real browser: log in through the simulator, tick a group, see a keyword removal in
// the live log, add an admin, change the length limit and see the window's control change, see a
// window's change in the page, open the chart; a group named as markup shows as text. The script
// asks this test for what only the simulator or the window can do, one JSON line at a time.
TEST_F(ConsoleWindowTest, ABrowserRunsTheRobotThroughThePage) {
  const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
  ASSERT_FALSE(node.isEmpty()) << "node is missing: run scripts/setup";
  ASSERT_TRUE(QFile::exists(QStringLiteral("/usr/bin/chromium")))
      << "chromium is missing: run scripts/setup";
  ASSERT_TRUE(QFile::exists(QStringLiteral(QB_NODE_MODULES "/playwright-core/package.json")))
      << "playwright-core is missing: run scripts/setup";
  sim::ContactSeed markup;
  markup.nickName = "<img src=x onerror=alert(1)>";
  markup.members = {{"@robotself", "小助手", "", 0}};
  sim_->AddGroup(markup);
  sim_->AddMember(group_, {"@party", "<span class=\"emoji emoji1f389\"></span>派对", "", 0});

  // Another server on this machine, on another port: what a page the operator follows a link to
  // can see and do. It shows the cookies it was sent and plants its own, one of them named as the
  // console's cookie was.
  httplib::Server other;
  std::mutex otherMutex;
  std::vector<std::string> otherHeard;  // every Cookie and Authorization header it was sent
  other.Get("/", [&](const httplib::Request& request, httplib::Response& response) {
    const std::string cookies = request.get_header_value("Cookie");
    {
      std::lock_guard<std::mutex> lock(otherMutex);
      otherHeard.push_back(cookies + " " + request.get_header_value("Authorization"));
    }
    std::string shown;  // as text
    for (char c : cookies) shown += c == '<' ? std::string("&lt;") : c == '&' ? std::string("&amp;") : std::string(1, c);
    response.set_content("<p id=cookies>" + shown + "</p><script>document.cookie = 'qunbot_console_" +
                             std::to_string(console_->Port()) + "=planted; path=/'; document.cookie = 'planted=1; path=/';</script>",
                         "text/html");
  });
  other.Get("/favicon.ico", [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
  const int otherPort = other.bind_to_any_port("127.0.0.1");
  ASSERT_GT(otherPort, 0);
  std::thread otherThread([&] { other.listen_after_bind(); });

  QTemporaryDir profile;
  QProcess script;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QB_CONSOLE_URL"), Q(console_->Url()));
  environment.insert(QStringLiteral("QB_OTHER_URL"), Q("http://127.0.0.1:" + std::to_string(otherPort) + "/"));
  environment.insert(QStringLiteral("QB_PLAYWRIGHT"),
                     QStringLiteral(QB_NODE_MODULES "/playwright-core/index.mjs"));
  environment.insert(QStringLiteral("QB_PROFILE"), profile.path());
  script.setProcessEnvironment(environment);
  script.start(node, {QStringLiteral(QB_BROWSER_SCRIPT)});
  ASSERT_TRUE(script.waitForStarted());

  auto answer = [&](const Json& request) -> Json {
    const std::string what = request.value("do", "");
    if (what == "scan") {
      sim_->ScanQrCode();
      sim_->ConfirmLogin();
      return {{"ok", true}};
    }
    if (what == "say") {
      sim_->InjectText(group_, request["from"].get<std::string>(),
                       request["text"].get<std::string>());
      return {{"ok", true}};
    }
    if (what == "invite") {
      sim_->InjectInvitation(group_, "老板", {"新人"});
      return {{"ok", true}};
    }
    if (what == "window-text") {  // waits until the window's text box shows the text
      const std::string control = request["control"].get<std::string>(),
                        text = request["text"].get<std::string>();
      return {{"ok", WaitUntil([&] { return WindowSetting(control) == text; })},
              {"shown", WindowSetting(control)}};
    }
    if (what == "group-setting") {  // a group's own value and the common one, in the model
      const Settings settings = robot_->Bot().Model().CurrentSettings();
      const std::optional<Setting> setting = SettingOfControl(Utf8ToLocal(request["control"].get<std::string>()));
      if (!setting) return {{"ok", false}, {"error", "no such control"}};
      return {{"ok", true},
              {"own", LocalToUtf8(settings.Text(*setting, Utf8ToLocal(request["group"].get<std::string>())))},
              {"common", LocalToUtf8(settings.Text(*setting))}};
    }
    if (what == "ask") {  // a member asks the robot; waits until the group got the answer
      const size_t before = sim_->SentTexts().size();
      sim_->InjectText(group_, request["from"].get<std::string>(), request["text"].get<std::string>(),
                       {"小助手"});
      const std::string expected = request["answer"].get<std::string>();
      return {{"ok", WaitUntil([&] {
                 const auto sent = sim_->SentTexts();
                 return sent.size() > before && sent.back().text == expected;
               })}};
    }
    if (what == "friend-request") {  // waits until the robot keeps it for the operator
      sim_->InjectFriendRequest("@stranger", request["name"].get<std::string>(), "ticket-9", "你好");
      return {{"ok", WaitUntil([&] { return robot_->Bot().Context().friendRequests.List().size() == 1; })}};
    }
    if (what == "greeted") {
      return {{"ok", WaitUntil([&] { return sim_->AcceptedFriends().size() == 1; })}};
    }
    if (what == "window-box") {  // the operator clicks a check box in the window
      SetBox(request["control"].get<std::string>().c_str(), request["on"].get<bool>());
      return {{"ok", true}};
    }
    return {{"ok", false}, {"error", "unknown request " + what}};
  };

  QByteArray pending, said;
  QElapsedTimer elapsed;
  elapsed.start();
  while (script.state() != QProcess::NotRunning && elapsed.elapsed() < 240000) {
    QTest::qWait(20);
    pending += script.readAllStandardOutput();
    for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
      const QByteArray line = pending.left(end);
      pending.remove(0, end + 1);
      said += line + '\n';
      if (!line.startsWith("@@ ")) continue;
      const Json reply = answer(Json::parse(line.mid(3).toStdString(), nullptr, false));
      script.write(QByteArray::fromStdString(reply.dump() + "\n"));
    }
  }
  if (script.state() != QProcess::NotRunning) script.kill();
  script.waitForFinished(5000);
  said += script.readAllStandardOutput();
  const QByteArray errors = script.readAllStandardError();
  EXPECT_EQ(script.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(script.exitCode(), 0) << said.toStdString() << errors.toStdString();
  EXPECT_TRUE(said.contains("page: all steps passed"))
      << said.toStdString() << errors.toStdString();
  other.stop();
  otherThread.join();
  {
    std::lock_guard<std::mutex> lock(otherMutex);
    EXPECT_GE(otherHeard.size(), 2u);
    for (const std::string& heard : otherHeard)
      EXPECT_EQ(heard.find(console_->Token()), std::string::npos) << "another port was sent the token";
  }

  // What the page did reached the robot and the service.
  EXPECT_EQ(WindowSetting("编辑框_字数"), "50");
  ASSERT_FALSE(sim_->RemovedMembers().empty());
  EXPECT_EQ(sim_->RemovedMembers()[0].member, "@m2");
  const RobotState state = robot_->Bot().Model().Snapshot();
  ASSERT_EQ(state.admins.size(), 1u);
  EXPECT_EQ(LocalToUtf8(state.admins[0].nick), "老板");
}

}  // namespace
}  // namespace qunbot::e2e
