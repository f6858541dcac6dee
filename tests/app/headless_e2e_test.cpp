// `qunbot --headless` as a process with no display against the simulator: the QR code printed in
// the terminal (read back by a QR decoder) and saved as 登录二维码.png, the login, a group served by
// --serve-group, a keyword message removed, a join recorded in 邀请记录, and SIGTERM running the
// closing steps (backup, log file, 配置.ini) with exit status 0.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "app/terminal_view.h"
#include "net/text_helpers.h"
#include "robot/files/profile_file.h"
#include "robot/files/settings_file.h"
#include "sim/chat_sim.h"
#include "storage/invitation_store.h"

namespace qunbot {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }
std::string L(const char* utf8) { return Utf8ToLocal(utf8); }
constexpr int kWaitMs = 30000;

// What zbarimg reads in a picture file; "" when it finds no code.
std::string Decode(const QString& file) {
  QProcess zbar;
  zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), file});
  if (!zbar.waitForFinished(kWaitMs)) return "";
  return zbar.readAllStandardOutput().trimmed().toStdString();
}

// The half-block lines drawn as a grey picture (PGM), 8 pixels a module, light blocks white, with a
// white margin: what a phone's camera sees of the terminal.
bool DrawTerminalCode(const QStringList& lines, const QString& file) {
  constexpr int kScale = 8, kMargin = 4;
  int columns = 0;
  for (const QString& line : lines) columns = std::max(columns, static_cast<int>(line.size()));
  const int width = (columns + 2 * kMargin) * kScale, height = (2 * lines.size() + 2 * kMargin) * kScale;
  QByteArray pixels(width * height, '\xff');
  for (int row = 0; row < lines.size(); ++row) {
    for (int column = 0; column < lines[row].size(); ++column) {
      const QChar c = lines[row][column];
      const bool top = c == QChar(0x2588) || c == QChar(0x2580), bottom = c == QChar(0x2588) || c == QChar(0x2584);
      for (int half = 0; half < 2; ++half) {
        if (half == 0 ? top : bottom) continue;  // light stays white
        const int y0 = (kMargin + 2 * row + half) * kScale, x0 = (kMargin + column) * kScale;
        for (int y = y0; y < y0 + kScale; ++y) {
          for (int x = x0; x < x0 + kScale; ++x) pixels[y * width + x] = 0;
        }
      }
    }
  }
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly)) return false;
  out.write(QByteArray("P5\n") + QByteArray::number(width) + ' ' + QByteArray::number(height) + "\n255\n");
  return out.write(pixels) == pixels.size();
}

TEST(HeadlessEndToEnd, ServesFromATerminalAndClosesOnSigterm) {
  QTemporaryDir run;
  ASSERT_TRUE(run.isValid());
  const QDir dir(run.path());
  dir.mkdir(U("数据库备份"));
  sim::ChatSim chat;
  ASSERT_TRUE(chat.Start());
  chat.SetAccount("小助手", "@robotself");
  const std::string group = chat.AddGroup(
      {.nickName = "测试群", .members = {{"@robotself", "小助手", "", 0}, {"@boss", "老板", "", 0}, {"@m2", "乙", "", 0}}});
  chat.AddGroup({.nickName = "别的群", .members = {{"@robotself", "小助手", "", 0}}});
  const QString serviceFile = dir.filePath(QStringLiteral("service.ini"));
  ASSERT_TRUE(chat.WriteServiceFile(serviceFile.toStdString()));
  const std::filesystem::path runDir(run.path().toStdString());
  Settings settings;  // the keyword rule on, as an operator left it
  settings.SetOn(Setting::kKeywordKick, true);
  settings.SetText(Setting::kKeywords, L("招代理"));
  ASSERT_EQ(SaveSettingsFile(runDir, {settings, {}}), "");

  QProcess robot;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
  robot.setProcessEnvironment(environment);
  robot.setProcessChannelMode(QProcess::MergedChannels);
  robot.start(QStringLiteral(QUNBOT_BINARY), {U("--headless"), U("--run-dir"), run.path(), U("--service"), serviceFile,
                                               U("--serve-group"), U("测试群")});
  ASSERT_TRUE(robot.waitForStarted());
  QString said;
  auto saw = [&](const QString& text) {
    return QTest::qWaitFor([&] {
      said += QString::fromUtf8(robot.readAll());
      return said.contains(text);
    }, kWaitMs);
  };

  // The QR code: its half blocks decode to the code the service showed, and so does the file.
  ASSERT_TRUE(saw(U("请用手机微信扫描下面的二维码登录"))) << said.toStdString();
  ASSERT_TRUE(saw(U(" 连接状态：等待扫码"))) << said.toStdString();
  QStringList block;
  bool inCode = false;
  for (const QString& line : said.split(QLatin1Char('\n'))) {
    if (line.startsWith(U("请用手机微信扫描"))) inCode = true;
    else if (inCode && !line.isEmpty() && line.front() != QChar(0x2588) && line.front() != QChar(0x2580) &&
             line.front() != QChar(0x2584) && line.front() != QLatin1Char(' ')) break;
    else if (inCode) block << line;
  }
  ASSERT_GE(block.size(), 10);
  EXPECT_LE(block.size(), 30);  // fits a terminal of normal height
  EXPECT_LE(block.front().size(), 60);
  const QString drawn = dir.filePath(QStringLiteral("terminal.pgm"));
  ASSERT_TRUE(DrawTerminalCode(block, drawn));
  std::string uuid;
  for (const sim::RecordedRequest& request : chat.Requests()) {
    const size_t at = request.url.find("/qrcode/");
    if (at != std::string::npos) uuid = request.url.substr(at + 8);
  }
  ASSERT_FALSE(uuid.empty());
  const std::string printed = Decode(drawn);
  EXPECT_EQ(printed.substr(printed.rfind('/') + 1), uuid) << printed;
  EXPECT_EQ(printed.rfind("https://", 0), 0u) << printed;
  const QString png = QString::fromStdU16String(TerminalView::QrFile(runDir).u16string());
  ASSERT_TRUE(QFile::exists(png));
  EXPECT_EQ(Decode(png), printed);

  // The login, and the group named on the command line served.
  chat.ScanQrCode();
  chat.ConfirmLogin();
  ASSERT_TRUE(saw(U(" 微信登录成功\n"))) << said.toStdString();
  ASSERT_TRUE(saw(U(" 恢复勾选的群1个、管理员0名\n"))) << said.toStdString();
  chat.InjectText(group, "@m2", "招代理");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !chat.RemovedMembers().empty(); }, kWaitMs));
  EXPECT_EQ(chat.RemovedMembers()[0].member, "@m2");
  chat.InjectInvitation(group, "老板", {"新人"});
  ASSERT_TRUE(saw(U("微信群【测试群】老板邀请新人加入了群聊\n"))) << said.toStdString();

  // SIGTERM: the closing steps, and a clean end.
  robot.terminate();
  ASSERT_TRUE(robot.waitForFinished(kWaitMs));
  EXPECT_EQ(robot.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(robot.exitCode(), 0) << said.toStdString();
  EXPECT_EQ(QDir(dir.filePath(U("数据库备份"))).entryList(QDir::Files).size(), 1);
  const QStringList logs = QDir(dir.filePath(U("监控记录"))).entryList({U("*秒.txt")}, QDir::Files);
  ASSERT_EQ(logs.size(), 1);
  QFile log(QDir(dir.filePath(U("监控记录"))).filePath(logs[0]));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(log.readAll().contains(QByteArray::fromStdString(L("老板邀请新人加入了群聊"))));
  const ProfileFile saved = ProfileFile::Load(SettingsPath(runDir));
  EXPECT_EQ(saved.ReadOr(L("选择框3"), L("选择框3")), L("真"));
  EXPECT_EQ(saved.ReadOr(L("勾选的群"), "1"), L("测试群"));
  InvitationStore store;
  store.OpenInvitationStore(runDir);
  std::vector<std::string> rows;
  store.ForEachInvitation([&](const std::string& a, const std::string& b, const std::string& g, const std::string&) {
    rows.push_back(LocalToUtf8(a + "|" + b + "|" + g));
    return true;
  });
  EXPECT_EQ(rows, std::vector<std::string>{"老板|新人|测试群"});
  chat.Stop();
}

// A closing step that fails ends the program with status 1, after saying which in the log: here
// the database is an empty file, which the engine refuses, so no backup of it is kept (and the
// file itself is never written).
TEST(HeadlessEndToEnd, AFailedClosingStepEndsWithStatus1) {
  QTemporaryDir run;
  ASSERT_TRUE(run.isValid());
  const QDir dir(run.path());
  dir.mkdir(U("数据库备份"));
  QFile database(dir.filePath(U("数据库.mdb")));
  ASSERT_TRUE(database.open(QIODevice::WriteOnly));
  database.close();
  sim::ChatSim chat;
  ASSERT_TRUE(chat.Start());
  const QString serviceFile = dir.filePath(QStringLiteral("service.ini"));
  ASSERT_TRUE(chat.WriteServiceFile(serviceFile.toStdString()));
  QProcess robot;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("DISPLAY"));
  robot.setProcessEnvironment(environment);
  robot.setProcessChannelMode(QProcess::MergedChannels);
  robot.start(QStringLiteral(QUNBOT_BINARY),
              {U("--headless"), U("--run-dir"), run.path(), U("--service"), serviceFile});
  ASSERT_TRUE(robot.waitForStarted());
  QString said;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        said += QString::fromUtf8(robot.readAll());
        return said.contains(U("数据库.mdb 是空文件（0 字节）（"));
      },
      kWaitMs))
      << said.toStdString();
  robot.terminate();
  ASSERT_TRUE(robot.waitForFinished(kWaitMs));
  said += QString::fromUtf8(robot.readAll());
  EXPECT_EQ(robot.exitCode(), 1) << said.toStdString();
  EXPECT_TRUE(said.contains(U("退出时出错：数据库备份未写入 数据库备份/"))) << said.toStdString();
  EXPECT_TRUE(QDir(dir.filePath(U("数据库备份"))).entryList(QDir::Files).isEmpty());
  EXPECT_EQ(QFileInfo(dir.filePath(U("数据库.mdb"))).size(), 0);
  chat.Stop();
}

}  // namespace
}  // namespace qunbot
