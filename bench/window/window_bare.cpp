// window_bare: the yardstick of window_start_bench — a bare Qt window with one Chinese label,
// linked with Qt Widgets alone. Prints "shown" on stdout once the window is exposed and painted,
// then waits for SIGTERM (or, with --exit-when-shown, ends: for perf stat).
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const bool exitWhenShown = argc == 2 && std::string(argv[1]) == "--exit-when-shown";
  QApplication application(argc, argv);
  QLabel label(QString::fromUtf8("云雀淘客微信群机器人……升级版1.3"));
  label.resize(700, 723);
  label.show();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (label.windowHandle() == nullptr || !label.windowHandle()->isExposed()) return;
    poll.stop();
    label.repaint();
    std::printf("shown\n");
    std::fflush(stdout);
    if (exitWhenShown) std::_Exit(0);
  });
  poll.start(1);
  return application.exec();
}
