// dist/qunbot@.service as systemd reads it: `systemd-analyze verify` accepts an instance of it
// (with the program's path pointed at this build, as an installation puts it in place), and the
// flags its ExecStart gives are the program's own.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace qunbot {
namespace {

constexpr int kWaitMs = 60000;

TEST(ServiceUnit, SystemdAcceptsItAndItsCommandLine) {
  QFile unit(QStringLiteral(QUNBOT_SOURCE_DIR "/dist/qunbot@.service"));
  ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
  QString text = QString::fromUtf8(unit.readAll());
  ASSERT_TRUE(text.contains(QStringLiteral("/usr/local/bin/qunbot-headless")));
  text.replace(QStringLiteral("/usr/local/bin/qunbot-headless"),
               QStringLiteral(QUNBOT_HEADLESS_BINARY));
  QTemporaryDir dir;
  QFile instance(QDir(dir.path()).filePath(QStringLiteral("qunbot@shop.service")));
  ASSERT_TRUE(instance.open(QIODevice::WriteOnly));
  instance.write(text.toUtf8());
  instance.close();

  QProcess verify;
  verify.start(QStringLiteral("systemd-analyze"), {QStringLiteral("verify"), instance.fileName()});
  ASSERT_TRUE(verify.waitForFinished(kWaitMs)) << "systemd-analyze is missing: run scripts/setup";
  const QByteArray said = verify.readAllStandardError() + verify.readAllStandardOutput();
  EXPECT_EQ(verify.exitCode(), 0) << said.toStdString();
  EXPECT_TRUE(said.trimmed().isEmpty()) << said.toStdString();  // not even a warning

  // Its flags as the program reads them: a run folder it may not write stops it with status 2
  // (and RestartPreventExitStatus=2 keeps systemd from starting it again and again).
  QProcess program;
  program.start(
      QStringLiteral(QUNBOT_HEADLESS_BINARY),
      {QStringLiteral("--run-dir"), QStringLiteral("/nonexistent/qunbot"),
       QStringLiteral("--console-token-file"), QStringLiteral("/nonexistent/qunbot/console.token"),
       QStringLiteral("--console-port"), QStringLiteral("0")});
  ASSERT_TRUE(program.waitForFinished(kWaitMs));
  EXPECT_EQ(program.exitCode(), 2);
  EXPECT_TRUE(QString::fromUtf8(program.readAllStandardError())
                  .contains(QStringLiteral("qunbot：运行文件夹不存在或不可写（the run folder "
                                           "/nonexistent/qunbot is missing or not writable）")));
  EXPECT_TRUE(text.contains(QStringLiteral("RestartPreventExitStatus=2")));
}

}  // namespace
}  // namespace qunbot
