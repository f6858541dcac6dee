// `qunbot --headless --demo` as a newcomer runs it on a terminal: the console's address line is
// explained, the narration speaks of the terminal and the console (never of a window), and what the
// robot does in the group shows as it happens.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace qunbot {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

TEST(DemoHeadless, NarratesForTheTerminalAndShowsWhatTheRobotSays) {
  QTemporaryDir run;
  QProcess demo;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(U("DISPLAY"));
  environment.remove(U("WAYLAND_DISPLAY"));
  demo.setProcessEnvironment(environment);
  demo.start(U(QUNBOT_BINARY), {U("--headless"), U("--demo"), U("--run-dir"), run.path()});
  ASSERT_TRUE(demo.waitForStarted());
  QString said;
  auto saw = [&](const char* text) {
    return QTest::qWaitFor(
        [&] {
          said += QString::fromUtf8(demo.readAllStandardOutput());
          return said.contains(U(text));
        },
        120000);
  };
  // In the order they come: each waits for its line.
  for (const char* line : {"网页控制台：http://127.0.0.1:", "上面“网页控制台：”后的地址用浏览器打开",
                           "演示这就替你勾选“演示群”", "【群里】小助手：欢迎新朋友，请先看群公告",
                           "【群里】小助手发了一张图片", "【群里】小助手把小刚移出了群聊"}) {
    ASSERT_TRUE(saw(line)) << line << "\n" << said.toStdString();
  }
  for (const char* windowWords : {"关闭窗口", "页勾选“演示群”前的方框", "console: "})
    EXPECT_FALSE(said.contains(U(windowWords))) << windowWords;
  demo.terminate();
  ASSERT_TRUE(demo.waitForFinished(60000));
  EXPECT_EQ(demo.exitCode(), 0) << demo.readAllStandardError().toStdString();
}

}  // namespace
}  // namespace qunbot
