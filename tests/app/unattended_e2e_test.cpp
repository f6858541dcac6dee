// The headless robot as a server runs it, left alone for weeks: every quit signal keeps a changed
// setting; the console's token kept in a token file (0600, the same address after a restart); the
// standard output closed at start (nothing lands in the lock file); a lock file planted as a link;
// a hostile nickname that stays one visible line in the output, the running log, /api/log and the
// chart; /metrics read by a Prometheus parser; and what needs the operator posted to a listener.
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <csignal>
#include <mutex>
#include <nlohmann/json.hpp>

#include "net/local_text_codec.h"
#include "robot/files/profile_file.h"
#include "robot/files/settings_file.h"
#include "sim/chat_sim.h"
#include "storage/invitation_store.h"

namespace qunbot {
namespace {

using Json = nlohmann::json;
QString U(const std::string& text) { return QString::fromStdString(text); }
std::string L(const char* utf8) { return Utf8ToLocal(utf8); }
constexpr int kWaitMs = 30000;

int ModeOf(const QString& file) {
  struct stat status {};
  return ::lstat(file.toStdString().c_str(), &status) == 0 ? static_cast<int>(status.st_mode & 0777)
                                                           : -1;
}

// One headless robot on a run folder of its own, against the simulator; its console's token kept
// in the folder's token file.
class Server {
 public:
  explicit Server(sim::ChatSim* chat = nullptr) {
    dir_ = QDir(run_.path());
    dir_.mkdir(U("数据库备份"));
    if (chat != nullptr)
      chat->WriteServiceFile(dir_.filePath(QStringLiteral("service.ini")).toStdString());
    InvitationStore create;  // no first-start notice
    create.OpenInvitationStore(std::filesystem::path(run_.path().toStdString()));
  }
  QString Path(const std::string& name) const { return dir_.filePath(U(name)); }
  std::filesystem::path RunDir() const { return run_.path().toStdString(); }

  void Start(QStringList extra = {}, bool closedOutput = false) {
    QStringList args = {U("--headless"), U("--run-dir"), run_.path(), U("--console-token-file"),
                        Path("token")};
    if (QFile::exists(Path("service.ini"))) args << U("--service") << Path("service.ini");
    args << extra;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process_.setProcessEnvironment(environment);
    if (closedOutput) {
      // The program starts with its standard output closed, as a careless service manager leaves
      // it.
      process_.setProgram(QStringLiteral("/bin/sh"));
      process_.setArguments(QStringList{U("-c"), U("exec \"$0\" \"$@\" >&-"), U(QUNBOT_BINARY)} +
                            args);
    } else {
      process_.setProgram(U(QUNBOT_BINARY));
      process_.setArguments(args);
    }
    process_.start();
    ASSERT_TRUE(process_.waitForStarted());
  }
  // Waits for `text` on the standard output (and error).
  bool Saw(const QString& text) {
    return QTest::qWaitFor(
        [&] {
          said_ += QString::fromUtf8(process_.readAllStandardOutput());
          errors_ += QString::fromUtf8(process_.readAllStandardError());
          return said_.contains(text);
        },
        kWaitMs);
  }
  // The console's port, from the address line.
  int Port() {
    if (!Saw(U("/#token="))) return 0;
    const auto match =
        QRegularExpression(U("网页控制台：http://127\\.0\\.0\\.1:(\\d+)/#token=")).match(said_);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
  }
  std::string Token() const {
    QFile file(Path("token"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toStdString() : "";
  }
  httplib::Headers Bearer() const {
    return {{"Authorization", "Bearer " + Token()}, {"X-Qunbot-Console", "1"}};
  }
  // Sends `signal` (twice when `again`: the second while the closing steps run) and waits for the
  // end.
  int Stop(int signal, bool again = false) {
    ::kill(static_cast<pid_t>(process_.processId()), signal);
    if (again) ::kill(static_cast<pid_t>(process_.processId()), signal);
    if (!process_.waitForFinished(kWaitMs)) return -1;
    said_ += QString::fromUtf8(process_.readAllStandardOutput());
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -2;
  }
  const QString& Said() const { return said_; }
  QString Errors() { return errors_ + QString::fromUtf8(process_.readAllStandardError()); }

 private:
  QTemporaryDir run_;
  QDir dir_;
  QProcess process_;
  QString said_, errors_;
};

TEST(UnattendedServer, EveryQuitSignalRunsTheClosingStepsOnce) {
  const struct {
    int signal;
    const char* name;
  } quitSignals[] = {
      {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGQUIT, "SIGQUIT"}};
  for (const auto& s : quitSignals) {
    SCOPED_TRACE(s.name);
    Server server;
    server.Start();
    const int port = server.Port();
    ASSERT_GT(port, 0) << server.Said().toStdString() << server.Errors().toStdString();
    httplib::Client console("127.0.0.1", port);
    const auto changed =
        console.Post("/api/setting", server.Bearer(), R"({"control":"编辑框_字数","text":"77"})",
                     "application/json");
    ASSERT_TRUE(changed);
    ASSERT_EQ(changed->status, 200) << changed->body;
    EXPECT_EQ(server.Stop(s.signal, true), 0) << server.Errors().toStdString();
    EXPECT_EQ(ProfileFile::Load(SettingsPath(server.RunDir())).ReadOr(L("字数"), L("字数")), "77")
        << server.Said().toStdString() << server.Errors().toStdString();
    EXPECT_EQ(QDir(server.Path("数据库备份")).entryList(QDir::Files).size(), 1);  // once
  }
}

TEST(UnattendedServer, TheTokenFileKeepsTheAddressAndNoSecretLandsInAFileOthersRead) {
  Server server;
  server.Start({}, true);  // standard output closed
  // Nothing to read the address from: the token file says it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !server.Token().empty(); }, kWaitMs));
  const std::string token = server.Token();
  EXPECT_EQ(token.size(), 32u);
  EXPECT_EQ(ModeOf(server.Path("token")), 0600);
  EXPECT_EQ(ModeOf(server.Path("qunbot.lock")), 0600);
  // Once it has logged (the login cannot reach the service here), it stops.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !QDir(server.Path("监控记录")).entryList(QDir::Files).isEmpty(); }, kWaitMs));
  EXPECT_EQ(server.Stop(SIGTERM), 0);
  QFile lock(server.Path("qunbot.lock"));
  ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
  const QByteArray held = lock.readAll();
  EXPECT_TRUE(held.startsWith("pid ")) << held.toStdString();
  EXPECT_FALSE(held.contains(QByteArray::fromStdString(token)))
      << "the output went into the lock file";
  EXPECT_LT(held.size(), 100);
  // The running log and the exit copy: the owner's only, and without the address.
  const QDir logs(server.Path("监控记录"));
  ASSERT_FALSE(logs.entryList(QDir::Files).isEmpty());
  for (const QString& name : logs.entryList(QDir::Files)) {
    EXPECT_EQ(ModeOf(logs.filePath(name)), 0600) << name.toStdString();
    QFile file(logs.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(QByteArray::fromStdString(token))) << name.toStdString();
  }

  // The same address after a restart; a token file others could read is made private.
  ASSERT_TRUE(QFile::setPermissions(server.Path("token"),
                                    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
  server.Start();
  ASSERT_TRUE(server.Saw(U("/#token=" + token + "\n"))) << server.Said().toStdString();
  EXPECT_EQ(ModeOf(server.Path("token")), 0600);
  EXPECT_EQ(server.Stop(SIGTERM), 0);
}

TEST(UnattendedServer, RefusesALockFileOrTokenFilePlantedAsALink) {
  for (const std::string planted : {"qunbot.lock", "token"}) {
    SCOPED_TRACE(planted);
    Server server;
    QFile victim(server.Path("victim"));
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("keep me\n");
    victim.close();
    ASSERT_TRUE(QFile::link(server.Path("victim"), server.Path(planted)));
    server.Start();
    EXPECT_EQ(server.Stop(0), 2);  // it ends by itself, refusing
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), QByteArray("keep me\n"));
  }
}

// A listener for the notifications: refuses the first one (the robot tries again), keeps the rest.
class Listener {
 public:
  Listener() {
    server_.Post("/hook", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (refused_++ == 0) {
        response.status = 503;
        return;
      }
      bodies_.push_back(Json::parse(request.body, nullptr, false));
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~Listener() {
    server_.stop();
    thread_.join();
  }
  QString Url() const { return U("http://127.0.0.1:" + std::to_string(port_) + "/hook"); }
  // The notification of `state`, or null.
  Json Of(const std::string& state) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Json& body : bodies_) {
      if (body.is_object() && body.value("state", "") == state) return body;
    }
    return nullptr;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  int refused_ = 0;
  std::vector<Json> bodies_;
};

// The metrics as Debian's Prometheus client reads them: "name{labels} value" per sample.
std::map<std::string, double> ParsedMetrics(const std::string& text) {
  QProcess python;
  python.start(
      QStringLiteral("/usr/bin/python3"),  // Debian's, with python3-prometheus-client
      {U("-c"), U("import sys\n"
                  "from prometheus_client.parser import text_string_to_metric_families\n"
                  "for family in text_string_to_metric_families(sys.stdin.read()):\n"
                  "  for s in family.samples:\n"
                  "    labels = ','.join(k + '=' + v for k, v in sorted(s.labels.items()))\n"
                  "    print(s.name + '{' + labels + '} ' + repr(s.value))\n")});
  python.write(QByteArray::fromStdString(text));
  python.closeWriteChannel();
  std::map<std::string, double> samples;
  if (!python.waitForFinished(kWaitMs) || python.exitCode() != 0) {
    ADD_FAILURE() << "the parser refused the metrics: "
                  << python.readAllStandardError().toStdString();
    return samples;
  }
  for (const QByteArray& line : python.readAllStandardOutput().split('\n')) {
    const qsizetype blank = line.lastIndexOf(' ');
    if (blank > 0) samples[line.left(blank).toStdString()] = line.mid(blank + 1).toDouble();
  }
  return samples;
}

TEST(UnattendedServer, RunsAloneShowsItsFiguresAndTellsTheOperator) {
  sim::ChatSim chat;
  ASSERT_TRUE(chat.Start());
  chat.SetAccount("小助手", "@robotself");
  // A nickname that would retitle and clear a terminal and forge a log line of its own.
  const std::string hostile =
      "\x1b]0;pwned\x07\x1b[2J坏人\r\n2026年1月1日0时00分00秒 伪造行\xef\xbf\xbe";
  const std::string group = chat.AddGroup(
      {.nickName = "测试群",
       .members = {
           {"@robotself", "小助手", "", 0}, {"@boss", hostile, "", 0}, {"@m2", "乙", "", 0}}});
  Server server(&chat);
  Settings settings;
  settings.SetOn(Setting::kKeywordKick, true);
  settings.SetText(Setting::kKeywords, L("招代理"));
  settings.SetOn(Setting::kFriendAccept, true);
  ASSERT_EQ(SaveSettingsFile(server.RunDir(), {settings, {}}), "");
  Listener listener;
  server.Start({U("--serve-group"), U("测试群"), U("--notify-url"), listener.Url()});
  const int port = server.Port();
  ASSERT_GT(port, 0) << server.Said().toStdString();

  // The login needs a scan: the operator is told, after one refused try.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !listener.Of("waiting_for_scan").is_null(); }, kWaitMs));
  const Json scan = listener.Of("waiting_for_scan");
  EXPECT_TRUE(scan["time"].is_string());
  EXPECT_TRUE(scan["reason"].is_string());
  chat.ScanQrCode();
  chat.ConfirmLogin();
  ASSERT_TRUE(server.Saw(U(" 恢复勾选的群1个、管理员0名\n"))) << server.Said().toStdString();

  chat.InjectText(group, "@m2", "招代理");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !chat.RemovedMembers().empty(); }, kWaitMs));
  chat.InjectInvitation(group, hostile, {"新人"});
  chat.InjectFriendRequest("@stranger", hostile, "ticket1", "你好");
  ASSERT_TRUE(server.Saw(U("同意好友申请成功"))) << server.Said().toStdString();

  // The hostile name: one visible line everywhere.
  const std::string visible = "␛]0;pwned␇␛[2J坏人␍␊2026年1月1日0时00分00秒 伪造行<U+FFFE>";
  auto oneVisibleLine = [&](const std::string& text, const char* where) {
    EXPECT_NE(text.find("来自[" + visible + "]的加好友申请"), std::string::npos)
        << where << ": " << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << where;
    EXPECT_EQ(text.find("\n2026年1月1日0时00分00秒 伪造行"), std::string::npos) << where;
  };
  oneVisibleLine(server.Said().toStdString(), "the output");
  httplib::Client console("127.0.0.1", port);
  const auto log = console.Get("/api/log", server.Bearer());
  ASSERT_TRUE(log);
  oneVisibleLine(Json::parse(log->body)["text"].get<std::string>(), "/api/log");
  const QDir logs(server.Path("监控记录"));
  const QStringList running = logs.entryList({U("*运行记录.txt")}, QDir::Files);
  ASSERT_EQ(running.size(), 1);
  QFile file(logs.filePath(running[0]));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  oneVisibleLine(file.readAll().toStdString(), "the running log");  // UTF-8
  const auto chart = console.Get("/api/chart?group=all", server.Bearer());
  ASSERT_TRUE(chart);
  ASSERT_EQ(chart->status, 200) << chart->body;
  EXPECT_NE(chart->body.find(">1. ␛]0;pwned␇␛[2J坏人…</text>"), std::string::npos) << chart->body;
  for (const char* raw : {"\x1b", "\x07", "\r", "\xef\xbf\xbe"})
    EXPECT_EQ(chart->body.find(raw), std::string::npos);
  QXmlStreamReader xml(QByteArray::fromStdString(chart->body));
  while (!xml.atEnd()) xml.readNext();
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();

  // The figures, for a monitoring system with the same token.
  EXPECT_EQ(console.Get("/metrics")->status, 401);
  const auto metrics = console.Get("/metrics", {{"Authorization", "Bearer " + server.Token()}});
  ASSERT_TRUE(metrics);
  ASSERT_EQ(metrics->status, 200);
  EXPECT_EQ(metrics->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  std::map<std::string, double> figures = ParsedMetrics(metrics->body);
  EXPECT_EQ(figures["qunbot_state{state=logged_in}"], 1);
  EXPECT_EQ(figures["qunbot_state{state=waiting_for_scan}"], 0);
  EXPECT_GT(figures["qunbot_uptime_seconds{}"], 0);
  EXPECT_GE(figures["qunbot_syncs_total{}"], 1);
  EXPECT_EQ(figures["qunbot_sync_failures_total{}"], 0);
  EXPECT_GE(figures["qunbot_last_good_sync_age_seconds{}"], 0);
  EXPECT_GE(figures["qunbot_messages_handled_total{}"], 3);
  EXPECT_EQ(figures["qunbot_removals_total{rule=keyword}"], 1);
  EXPECT_EQ(figures["qunbot_removals_total{rule=length}"], 0);
  EXPECT_EQ(figures["qunbot_joins_recorded_total{}"], 1);

  // The robot stops: the operator is told before it ends.
  EXPECT_EQ(server.Stop(SIGTERM), 0);
  const Json stopped = listener.Of("stopped");
  ASSERT_FALSE(stopped.is_null());
  EXPECT_EQ(stopped["group"], "测试群");
  chat.Stop();
}

}  // namespace
}  // namespace qunbot
