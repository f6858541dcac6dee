// qunbot: the group robot with its window.
//
//   qunbot [--run-dir DIR] [--service FILE] [--demo]
//
// The run folder holds 配置.ini, 数据库.mdb, 图片, 数据库备份 and 监控记录; it is the program's
// folder unless --run-dir names another. --service names the service file (host names and CA).
// Exit status 2, with a message, when the command line, the service file (its CaFile included),
// the display or the run folder is not usable, or another qunbot already runs on that folder.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/demo.h"
#include "app/platform.h"
#include "app/robot_app.h"
#include "webwx/service_config.h"

namespace {

struct CommandLine {
  std::string runDir;
  std::string serviceFile;
  bool demo = false;
};

int Usage(const char* problem) {
  std::fprintf(stderr, "qunbot: %s\nusage: qunbot [--run-dir DIR] [--service FILE]\n", problem);
  return 2;
}

// Parses argv; returns false (after printing why) on a malformed command line.
bool ParseCommandLine(int argc, char** argv, CommandLine* line) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--run-dir" || arg == "--service") && i + 1 < argc) {
      (arg == "--run-dir" ? line->runDir : line->serviceFile) = argv[++i];
    } else if (arg == "--demo") {
      line->demo = true;
    } else {
      Usage(("unknown or incomplete argument: " + arg).c_str());
      return false;
    }
  }
  return true;
}

bool RunDirWritable(const QString& dir) {
  if (!QFileInfo(dir).isDir()) return false;
  QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".qunbot-XXXXXX")));
  return probe.open();
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  if (!ParseCommandLine(argc, argv, &line)) return 2;

  qunbot::AppOptions options;
  if (!line.serviceFile.empty()) {
    std::string error;
    if (!qunbot::LoadServiceConfig(line.serviceFile, &options.service, &error)) {
      std::fprintf(stderr, "qunbot: service file: %s\n", error.c_str());
      return 2;
    }
  }

  if (!qunbot::DisplayAvailable()) {
    return Usage("no display: set DISPLAY (or run under xvfb-run, or QT_QPA_PLATFORM=offscreen)");
  }
  QApplication app(argc, argv);
  const QString runDir = line.runDir.empty() ? QCoreApplication::applicationDirPath()
                                             : QDir(QString::fromLocal8Bit(line.runDir.c_str())).absolutePath();
  if (!RunDirWritable(runDir)) {
    std::fprintf(stderr, "qunbot: the run folder %s is missing or not writable\n", runDir.toLocal8Bit().constData());
    return 2;
  }
  options.runDir = std::filesystem::path(runDir.toStdString());

  // The demo (a local simulator with a lively group) fills `options.service` and `options.runDir`
  // and keeps the simulator alive until exit.
  std::unique_ptr<qunbot::Demo> demo;
  if (line.demo) {
    demo = std::make_unique<qunbot::Demo>();
    std::string error;
    if (!demo->Prepare(&options, &error)) {
      std::fprintf(stderr, "qunbot: demo: %s\n", error.c_str());
      return 2;
    }
  }

  // One robot per run folder: a second one would write the same database and files.
  std::string holder;
  if (!qunbot::LockRunFolder(options.runDir, &holder)) {
    std::fprintf(stderr, "qunbot: the run folder %s is in use by %s\n", options.runDir.string().c_str(),
                 holder.c_str());
    return 2;
  }

  qunbot::RobotApp robot(std::move(options));
  qunbot::InstallQuitSignals(&robot, [&robot] { robot.Close(); });
  QObject::connect(&robot, &qunbot::RobotApp::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
  robot.Start();
  if (demo) demo->Run(robot);
  const int status = app.exec();
  if (!robot.Shutdown(5000)) {
    // A worker still waits for the service; everything is saved, so end without waiting for it.
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}
