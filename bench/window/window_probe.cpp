// window_probe: the program's window as `qunbot` opens it (the same libraries, Qt's Chinese texts,
// RobotApp with its view, the login started), for window_start_bench. Prints "shown" on stdout
// once the window is exposed and painted, then runs until SIGTERM.
//
//   window_probe RUNDIR SERVICEFILE [--exit-when-shown]   (the last: ends once shown, for perf stat)
//
// With WINDOW_PROBE_T0=NS (CLOCK_MONOTONIC nanoseconds taken by the caller just before it started the
// probe) the steps' times in milliseconds from then go to stderr: "mark NAME MS".
#include <QApplication>
#include <QTimer>
#include <QWindow>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "app/main_window.h"
#include "app/qt_chinese.h"
#include "app/robot_app.h"
#include "webwx/service_config.h"

namespace {

// Prints the time from the caller's WINDOW_PROBE_T0 to now, when it is set.
void Mark(const char* name) {
  static const char* t0 = std::getenv("WINDOW_PROBE_T0");
  if (t0 == nullptr) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const double ns = static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
  std::fprintf(stderr, "mark %s %.1f\n", name, (ns - std::atof(t0)) / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  Mark("main");
  const bool exitWhenShown = argc == 4 && std::string(argv[3]) == "--exit-when-shown";
  if (argc != 3 && !exitWhenShown) return 2;
  QApplication application(argc, argv);
  Mark("application");
  qunbot::InstallQtChinese();
  qunbot::AppOptions options;
  options.runDir = argv[1];
  std::string error;
  if (!qunbot::LoadServiceConfig(argv[2], &options.service, &error)) {
    std::fprintf(stderr, "window_probe: %s\n", error.c_str());
    return 2;
  }
  qunbot::RobotApp app(options);
  Mark("window-made");
  QObject::connect(&app.Window(), &qunbot::MainWindow::firstPainted, [] { Mark("first-painted"); });
  app.Start();
  Mark("started");
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWindow* window = app.Window().windowHandle();
    if (window == nullptr || !window->isExposed()) return;
    poll.stop();
    Mark("exposed");
    app.Window().repaint();
    Mark("shown");
    std::printf("shown\n");
    std::fflush(stdout);
    if (exitWhenShown) std::_Exit(0);
  });
  poll.start(1);
  std::signal(SIGTERM, [](int) { std::_Exit(0); });
  return application.exec();
}
