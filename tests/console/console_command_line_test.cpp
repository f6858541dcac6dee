// `qunbot` as a process with the console's flags, against the simulator: the address line it
// prints, the console behind it (the token required), the warning for a console that listens
// beyond loopback, the windowed mode's console only when asked, and malformed flags refused.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "sim/chat_sim.h"
#include "tests/console/console_client.h"

namespace qunbot::testing {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

// The service file is written once and shared by every case, while each case gets its own run
// folder, so no case starts from another's state.
TEST(ConsoleCommandLine, PrintsTheConsolesAddressAndServesItWithTheToken) {
  sim::ChatSim chat;
  ASSERT_TRUE(chat.Start());
  QTemporaryDir folder;
  const QString service = QDir(folder.path()).filePath(QStringLiteral("service.ini"));
  ASSERT_TRUE(chat.WriteServiceFile(service.toStdString()));
  struct Case {
    const char* what;
    QStringList arguments;
    bool warned;
  } cases[] = {
      {"headless: a free port", {U("--headless")}, false},
      {"headless: everywhere, with a warning",
       {U("--headless"), U("--console-listen"), U("0.0.0.0")},
       true},
      {"the window, when asked", {U("--console-port"), U("0")}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir run;
    QProcess robot;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Qt's offscreen platform lets the windowed case create its window with no display present.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    robot.setProcessEnvironment(environment);
    robot.start(QStringLiteral(QUNBOT_BINARY),
                QStringList{U("--run-dir"), run.path(), U("--service"), service} + c.arguments);
    ASSERT_TRUE(robot.waitForStarted());
    QString said;
    // MultilineOption lets ^ and $ match at each line break of the growing output, so the address
    // line is found wherever it appears. The two captures are the port and the 32-hex-digit token.
    const QRegularExpression line(
        U("^网页控制台：http://127\\.0\\.0\\.1:(\\d+)/#token=([0-9a-f]{32})$"),
        QRegularExpression::MultilineOption);
    QRegularExpressionMatch match;
    // Standard output arrives in pieces, so each poll appends what is new and matches the whole
    // accumulation again, for up to 30000 ms; on timeout the failure shows everything printed.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          said += QString::fromUtf8(robot.readAllStandardOutput());
          match = line.match(said);
          return match.hasMatch();
        },
        30000))
        << said.toStdString();
    // Only what was on stderr by the time the address line matched is checked.
    const QString errors = QString::fromUtf8(robot.readAllStandardError());
    EXPECT_EQ(errors.contains(U("warning: the web console listens on 0.0.0.0")), c.warned)
        << errors.toStdString();

    ConsoleClient client(match.captured(1).toInt(), match.captured(2).toStdString());
    EXPECT_EQ(client.Get("/api/state").status, 200);
    // An empty header set sends no bearer token, so the same path must be refused.
    EXPECT_EQ(client.Get("/api/state", {}).status, 401);
    // terminate() asks the process to stop, and exit code 0 shows it shut down in an orderly way
    // rather than being killed.
    robot.terminate();
    ASSERT_TRUE(robot.waitForFinished(30000));
    EXPECT_EQ(robot.exitCode(), 0);
  }
}

TEST(ConsoleCommandLine, RefusesMalformedFlags) {
  QTemporaryDir run;
  // The cases are a non-numeric port, one above 65535, a negative one, an empty listen address and
  // a port flag with no value; each must exit with code 2 and print the usage text.
  for (const QStringList& arguments :
       {QStringList{U("--console-port"), U("http")}, QStringList{U("--console-port"), U("70000")},
        QStringList{U("--console-port"), U("-1")}, QStringList{U("--console-listen"), U("")},
        QStringList{U("--console-port")}}) {
    QProcess robot;
    robot.start(QStringLiteral(QUNBOT_BINARY),
                QStringList{U("--headless"), U("--run-dir"), run.path()} + arguments);
    ASSERT_TRUE(robot.waitForFinished(30000));
    EXPECT_EQ(robot.exitCode(), 2) << arguments.join(U(" ")).toStdString();
    EXPECT_TRUE(QString::fromUtf8(robot.readAllStandardError()).contains(U("用法：qunbot")))
        << arguments.join(U(" ")).toStdString();
  }
}

TEST(ConsoleCommandLine, APortInUseStopsTheProgramWithAMessage) {
  // The console is pointed at the simulator's own port, so binding it must fail.
  sim::ChatSim chat;  // holds a loopback port
  ASSERT_TRUE(chat.Start());
  QTemporaryDir run;
  const QString service = QDir(run.path()).filePath(QStringLiteral("service.ini"));
  ASSERT_TRUE(chat.WriteServiceFile(service.toStdString()));
  QProcess robot;
  robot.start(QStringLiteral(QUNBOT_BINARY),
              {U("--headless"), U("--run-dir"), run.path(), U("--service"), service,
               U("--console-port"), QString::number(chat.Port())});
  ASSERT_TRUE(robot.waitForFinished(30000));
  EXPECT_EQ(robot.exitCode(), 2);
  EXPECT_TRUE(QString::fromUtf8(robot.readAllStandardError())
                  .contains(U("qunbot：网页控制台无法启动（console: cannot listen on 127.0.0.1:") +
                            QString::number(chat.Port())));
  EXPECT_TRUE(chat.Requests().empty());  // it stopped before it asked the service for anything
}

}  // namespace
}  // namespace qunbot::testing
