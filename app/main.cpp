// qunbot: the group robot, with its window or headless.
//
//   qunbot [--run-dir DIR] [--service FILE] [--headless] [--serve-group NAME]... [--demo]
//          [--console-port N] [--console-listen ADDR]
//
// The run folder holds 配置.ini, 数据库.mdb, 图片, 数据库备份 and 监控记录; it is the program's
// folder unless --run-dir names another (the demo makes a new folder of its own unless --run-dir
// names one). --service names the service file (host names and CA). --headless runs without a
// window and without a display: the terminal shows the log and the login QR code. --serve-group
// serves the group of that name in addition to the kept ones (repeatable). --console-port N serves
// the web console on port N (0: a free one; headless always serves it, on a free port unless
// named); --console-listen ADDR binds it to ADDR instead of 127.0.0.1 (with a warning); the
// console's address and token are printed as "console: http://…/#token=…". Exit status 2, with a
// message, when the command line, the service file (its CaFile included), the display (with the
// window) or the run folder is not usable, or another qunbot already runs on that folder; status 1
// when a closing step (backup, log copy, 配置.ini) failed.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/console_start.h"
#include "app/demo.h"
#include "app/headless.h"
#include "app/platform.h"
#include "app/robot_app.h"
#include "net/text_helpers.h"
#include "webwx/service_config.h"

namespace {

struct CommandLine {
  std::string runDir;
  std::string serviceFile;
  std::vector<std::string> serveGroups;  // as typed (UTF-8)
  bool demo = false;
  bool headless = false;
  int consolePort = -1;  // -1: not named
  std::string consoleListen;
};

int Usage(const char* problem) {
  std::fprintf(stderr,
               "qunbot: %s\nusage: qunbot [--run-dir DIR] [--service FILE] [--headless] [--serve-group NAME]... "
               "[--demo]\n"
               "              [--console-port N] [--console-listen ADDR]\n",
               problem);
  return 2;
}

// Parses argv; returns false (after printing why) on a malformed command line.
bool ParseCommandLine(int argc, char** argv, CommandLine* line) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--run-dir" || arg == "--service" || arg == "--serve-group") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (arg == "--run-dir") line->runDir = value;
      if (arg == "--service") line->serviceFile = value;
      if (arg == "--serve-group") line->serveGroups.push_back(value);
    } else if (arg == "--console-port" && i + 1 < argc) {
      const std::string value = argv[++i];
      char* end = nullptr;
      const long port = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || port < 0 || port > 65535) {
        Usage(("--console-port takes a port number from 0 to 65535, not " + value).c_str());
        return false;
      }
      line->consolePort = static_cast<int>(port);
    } else if (arg == "--console-listen" && i + 1 < argc) {
      line->consoleListen = argv[++i];
      if (line->consoleListen.empty()) {
        Usage("--console-listen takes an address");
        return false;
      }
    } else if (arg == "--demo") {
      line->demo = true;
    } else if (arg == "--headless") {
      line->headless = true;
    } else {
      Usage(("unknown or incomplete argument: " + arg).c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  if (!ParseCommandLine(argc, argv, &line)) return 2;
  // The quit signals stay blocked until someone takes them: headless waits for them, the window
  // installs its handler (a signal that came meanwhile is delivered then, so the closing steps
  // always run). Every thread started from here on inherits the mask.
  qunbot::BlockQuitSignals();

  qunbot::AppOptions options;
  options.consolePort = line.consolePort;
  if (!line.consoleListen.empty()) {
    options.consoleListen = line.consoleListen;
    if (options.consolePort < 0) options.consolePort = 0;  // a listen address asks for the console
  }
  for (const std::string& name : line.serveGroups) options.serveGroups.push_back(qunbot::Utf8ToLocal(name));
  if (!line.serviceFile.empty()) {
    std::string error;
    if (!qunbot::LoadServiceConfig(line.serviceFile, &options.service, &error)) {
      std::fprintf(stderr, "qunbot: service file: %s\n", error.c_str());
      return 2;
    }
  }
  if (!line.headless && !qunbot::DisplayAvailable()) {
    return Usage("no display: set DISPLAY (or run under xvfb-run, or QT_QPA_PLATFORM=offscreen), or use --headless");
  }

  // The demo (a local simulator with a lively group) has a run folder of its own unless one is
  // named, and keeps the simulator alive until exit.
  std::unique_ptr<qunbot::Demo> demo;
  std::filesystem::path runDir = line.runDir.empty() ? qunbot::ProgramFolder() : std::filesystem::absolute(line.runDir);
  if (line.demo) {
    demo = std::make_unique<qunbot::Demo>();
    std::string error;
    if (!demo->Prepare(line.runDir.empty() ? std::filesystem::path() : runDir, &error)) {
      std::fprintf(stderr, "qunbot: demo: %s\n", error.c_str());
      return 2;
    }
    runDir = demo->RunDir();
  }
  if (!qunbot::FolderWritable(runDir)) {
    std::fprintf(stderr, "qunbot: the run folder %s is missing or not writable\n", runDir.string().c_str());
    return 2;
  }
  options.runDir = runDir;

  // One robot per run folder: a second one would write the same database and files.
  std::string holder;
  if (!qunbot::LockRunFolder(options.runDir, &holder)) {
    std::fprintf(stderr, "qunbot: the run folder %s is in use by %s\n", options.runDir.string().c_str(),
                 holder.c_str());
    return 2;
  }
  if (demo) {
    std::string error;
    if (!demo->Fill(&options, &error)) {
      std::fprintf(stderr, "qunbot: demo: %s\n", error.c_str());
      return 2;
    }
  }

  if (line.headless) {
    // No display and no event loop; the core application object only lets Qt unload the image
    // plugins (the QR picture is read with them) in order at exit.
    QCoreApplication core(argc, argv);
    return qunbot::RunHeadless(options, demo.get());
  }

  QApplication app(argc, argv);
  const bool withConsole = options.consolePort >= 0;
  qunbot::RobotApp robot(options);
  std::unique_ptr<qunbot::ConsoleServer> console;
  if (withConsole) {
    std::string error;
    console = qunbot::StartConsole(robot.Bot(), options, true, &error);
    if (!console) {
      std::fprintf(stderr, "qunbot: console: %s\n", error.c_str());
      return 2;
    }
  }
  qunbot::InstallQuitSignals(&robot, [&robot] { robot.Close(); });
  QObject::connect(&robot, &qunbot::RobotApp::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
  robot.Start();
  if (demo) demo->Run(robot.Bot(), 40);
  // A closing step that failed was shown in a box; the status tells a script too.
  int status = app.exec();
  if (status == 0 && !robot.Closing().problems.isEmpty()) status = 1;
  if (demo) demo->Stop();
  console.reset();  // no request reaches the robot while it stops
  if (!robot.Shutdown(5000)) {
    // A worker still waits for the service; everything is saved, so end without waiting for it.
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}
