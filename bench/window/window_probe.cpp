// window_probe: the program's window as `qunbot` opens it (the same libraries, Qt's Chinese texts,
// RobotApp with its view, the login started), for window_start_bench. Prints "shown" on stdout
// once the window is exposed and painted, then runs until SIGTERM.
//
//   window_probe RUNDIR SERVICEFILE [--exit-when-shown]   (the last: ends once shown, for perf stat)
#include <QApplication>
#include <QTimer>
#include <QWindow>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/main_window.h"
#include "app/qt_chinese.h"
#include "app/robot_app.h"
#include "webwx/service_config.h"

int main(int argc, char** argv) {
  const bool exitWhenShown = argc == 4 && std::string(argv[3]) == "--exit-when-shown";
  if (argc != 3 && !exitWhenShown) return 2;
  QApplication application(argc, argv);
  qunbot::InstallQtChinese();
  qunbot::AppOptions options;
  options.runDir = argv[1];
  std::string error;
  if (!qunbot::LoadServiceConfig(argv[2], &options.service, &error)) {
    std::fprintf(stderr, "window_probe: %s\n", error.c_str());
    return 2;
  }
  qunbot::RobotApp app(options);
  app.Start();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWindow* window = app.Window().windowHandle();
    if (window == nullptr || !window->isExposed()) return;
    poll.stop();
    app.Window().repaint();
    std::printf("shown\n");
    std::fflush(stdout);
    if (exitWhenShown) std::_Exit(0);
  });
  poll.start(1);
  std::signal(SIGTERM, [](int) { std::_Exit(0); });
  return application.exec();
}
