// Both programs as an operator starts them: --help and --version answer on the standard output
// and end with status 0; a wrong flag is said in Chinese, its technical detail after it, with the
// usage, and ends with status 2.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

namespace qunbot {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

struct Ran {
  int status;
  QString out, err;
};

Ran RunProgram(const char* program, const QStringList& arguments) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(U("QT_QPA_PLATFORM"), U("offscreen"));
  process.setProcessEnvironment(environment);
  process.start(U(program), arguments);
  EXPECT_TRUE(process.waitForFinished(60000)) << program;
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}

TEST(CommandLine, HelpVersionAndWrongFlagsInChinese) {
  struct Case {
    QStringList arguments;
    int status;
    const char* out;  // what the standard output holds ("" when nothing is expected there)
    const char* err;  // what the standard error holds
  } cases[] = {
      {{U("--help")}, 0, "--run-dir 文件夹          运行文件夹", ""},
      {{U("-h")}, 0, "退出状态：0 正常退出", ""},
      {{U("--version")}, 0, " " QUNBOT_TEST_VERSION "\n", ""},
      {{U("--bogus")}, 2, "", "qunbot：无法识别的参数，或参数缺少取值（unknown or incomplete argument: --bogus）\n用法：qunbot"},
      {{U("--notify-url"), U("ftp://x")}, 2, "", "qunbot：通知网址须以 http:// 或 https:// 开头（"},
  };
  for (const char* program : {QUNBOT_BINARY, QUNBOT_HEADLESS_BINARY}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(program) + " " + c.arguments.join(U(" ")).toStdString());
      const Ran ran = RunProgram(program, c.arguments);
      EXPECT_EQ(ran.status, c.status) << ran.err.toStdString();
      EXPECT_TRUE(ran.out.contains(U(c.out))) << ran.out.toStdString();
      EXPECT_TRUE(ran.err.contains(U(c.err))) << ran.err.toStdString();
      if (c.status == 0) {
        EXPECT_TRUE(ran.err.isEmpty()) << ran.err.toStdString();
      }
    }
  }
  // Each program names itself.
  EXPECT_TRUE(RunProgram(QUNBOT_HEADLESS_BINARY, {U("--version")}).out.startsWith(U("qunbot-headless ")));
  EXPECT_TRUE(RunProgram(QUNBOT_BINARY, {U("--help")}).out.startsWith(U("用法：qunbot [选项]")));
}

}  // namespace
}  // namespace qunbot
