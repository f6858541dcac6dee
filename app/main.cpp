// qunbot: the group robot, with its window or headless (app/command_line.h lists the flags).
//
// The run folder holds 配置.ini, 数据库.mdb, 图片, 数据库备份 and 监控记录; it is the program's
// folder unless --run-dir names another (the demo makes a new folder of its own unless --run-dir
// names one). This program holds the window and nothing it does not show at start: --headless makes
// it the lean qunbot-headless beside it (no window, picture or sound library), --demo makes it
// qunbot-demo beside it (this program with the demo's simulator built in, which also runs the
// demo headless, and headless when qunbot-headless is missing). Exit status 2, with a message,
// when the command line, the service file (its CaFile included), the display (with the window),
// the console's token file or port, or the run folder is not usable, when the program to become
// is missing, or when another qunbot already runs on that folder; status 1 when a closing step
// (backup, log copy, 配置.ini) failed.
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/command_line.h"
#include "app/console_start.h"
#include "app/notifier.h"
#include "app/platform.h"
#include "app/qt_chinese.h"
#include "app/robot_app.h"
#include "app/window_signals.h"
#if QUNBOT_WITH_DEMO
#include "app/demo.h"
#include "app/headless.h"
#endif

namespace {

// Becomes the program `name` beside this one, with the same arguments; returns only when it is
// not there.
void Become(const char* name, char** argv) {
  const std::filesystem::path program = qunbot::ProgramFolder() / name;
  if (::access(program.c_str(), X_OK) != 0) return;
  ::execv(program.c_str(), argv);
}

}  // namespace

int main(int argc, char** argv) {
  qunbot::PrepareProcess();
  qunbot::CommandLine line;
  if (!qunbot::ParseCommandLine(argc, argv, &line)) return 2;
  if (qunbot::AnswerHelpOrVersion(line, "qunbot")) return 0;
  if (line.headless && !line.demo) Become("qunbot-headless", argv);
#if !QUNBOT_WITH_DEMO
  if (line.demo) Become("qunbot-demo", argv);
  if (line.demo || line.headless) {
    const std::string missing = line.demo ? "qunbot-demo" : "qunbot-headless";
    return qunbot::Usage("找不到程序 " + missing + "（它应在 qunbot 旁边）",
                         missing + " not found in " + qunbot::ProgramFolder().string());
  }
#endif
  // The quit signals stay blocked until someone takes them: headless waits for them, the window
  // installs its handler (a signal that came meanwhile is delivered then, so the closing steps
  // always run). Every thread started from here on inherits the mask.
  qunbot::BlockQuitSignals();

  qunbot::AppOptions options;
  if (!qunbot::OptionsOf(line, &options)) return 2;
  if (!line.headless && !qunbot::DisplayAvailable()) {
    return qunbot::Usage(
        "找不到显示器，无法打开窗口：请设置 DISPLAY（或用 xvfb-run 运行），或加 --headless 在终端运行",
        std::string("no usable display: DISPLAY=") +
            (std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : ""));
  }

  std::filesystem::path runDir =
      line.runDir.empty() ? qunbot::ProgramFolder() : std::filesystem::absolute(line.runDir);
#if QUNBOT_WITH_DEMO
  // The demo (a local simulator with a lively group) has a run folder of its own unless one is
  // named, and keeps the simulator alive until exit.
  std::unique_ptr<qunbot::Demo> demo;
  if (line.demo) {
    demo = std::make_unique<qunbot::Demo>();
    std::string error;
    if (!demo->Prepare(line.runDir.empty() ? std::filesystem::path() : runDir, &error)) {
      qunbot::SayProblem("演示无法开始", "demo: " + error);
      return 2;
    }
    runDir = demo->RunDir();
  }
#endif
  options.runDir = runDir;
  if (!qunbot::ClaimRunFolder(options.runDir)) return 2;
#if QUNBOT_WITH_DEMO
  if (demo) {
    std::string error;
    if (!demo->Fill(&options, &error)) {
      qunbot::SayProblem("演示无法开始", "demo: " + error);
      return 2;
    }
  }

  if (line.headless) {
    // Only the demo runs headless here (it draws its pictures with Qt); the application object
    // lets Qt unload its image plugins in order at exit.
    QCoreApplication core(argc, argv);
    return qunbot::RunHeadless(
        options,
        [&demo](qunbot::Robot& robot) {
          if (demo) demo->Run(robot, 0, true);
        },
        [&demo] {
          if (demo) demo->Stop();
        });
  }
#endif

  QApplication app(argc, argv);
  qunbot::InstallQtChinese();
  const bool withConsole = options.consolePort >= 0;
  qunbot::RobotApp robot(options);
  std::unique_ptr<qunbot::ConsoleServer> console;
  if (withConsole) {
    std::string error;
    console = qunbot::StartConsole(robot.Bot(), options, &error);
    if (!console) {
      qunbot::SayProblem("网页控制台无法启动", "console: " + error);
      return 2;
    }
  }
  std::unique_ptr<qunbot::Notifier> notifier;
  if (!options.notifyUrl.empty())
    notifier = std::make_unique<qunbot::Notifier>(robot.Bot().Context(), options.notifyUrl);
  qunbot::InstallQuitSignals(&robot, [&robot] { robot.Close(); });
  QObject::connect(&robot, &qunbot::RobotApp::closed, &app, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  robot.Start();
  if (console) console->Serve();
#if QUNBOT_WITH_DEMO
  if (demo) demo->Run(robot.Bot(), 40, false);
#endif
  // A closing step that failed was shown in a box; the status tells a script too.
  int status = app.exec();
  if (status == 0 && !robot.Closing().problems.isEmpty()) status = 1;
#if QUNBOT_WITH_DEMO
  if (demo) demo->Stop();
#endif
  console.reset();  // no request reaches the robot while it stops
  if (notifier) notifier->Stopped(5000);
  if (!robot.Shutdown(5000)) {
    // A worker still waits for the service; everything is saved, so end without waiting for it.
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}
