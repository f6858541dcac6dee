#include "app/platform.h"

#include <QSocketNotifier>
#include <cstdlib>
#include <csignal>

#ifdef __linux__
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace qunbot {
namespace {
int quit_pipe[2] = {-1, -1};

void OnQuitSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(quit_pipe[1], &byte, 1);
}
}  // namespace

bool RestrictToFirstCpu() {
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(0, &set);
  return sched_setaffinity(0, sizeof(set), &set) == 0;
#else
  return false;
#endif
}

bool InstallQuitSignals(QObject* context, std::function<void()> quit) {
#ifdef __linux__
  if (quit_pipe[0] >= 0) return false;
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, quit_pipe) != 0) return false;
  auto* notifier = new QSocketNotifier(quit_pipe[0], QSocketNotifier::Read, context);
  QObject::connect(notifier, &QSocketNotifier::activated, context, [notifier, quit] {
    char byte;
    [[maybe_unused]] const auto got = ::read(quit_pipe[0], &byte, 1);
    notifier->setEnabled(false);  // once
    quit();
  });
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0;
#else
  return false;
#endif
}

bool DisplayAvailable() {
  auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

}  // namespace qunbot
