#include "app/platform.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>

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
  // The first processor this process may use (processor 0 unless a cpuset leaves it out).
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return false;
  int first = 0;
  while (first < CPU_SETSIZE && !CPU_ISSET(first, &allowed)) ++first;
  if (first == CPU_SETSIZE) return false;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  // Linux keeps the mask per thread and a new thread inherits its creator's: set it on every
  // thread already running (the toolkit's among them), again until no new one has appeared.
  bool ok = sched_setaffinity(0, sizeof(one), &one) == 0;
  std::set<pid_t> done;
  for (bool found = true; found;) {
    found = false;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
      const pid_t tid = static_cast<pid_t>(std::atol(entry.path().filename().c_str()));
      if (tid <= 0 || !done.insert(tid).second) continue;
      found = true;
      // A thread that has just ended cannot be set; that is no failure.
      if (sched_setaffinity(tid, sizeof(one), &one) != 0 && errno != ESRCH) ok = false;
    }
  }
  return ok;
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
