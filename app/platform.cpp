#include "app/platform.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <set>
#include <string>

#ifdef __linux__
#include <sched.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace qunbot {
namespace {
int quit_pipe[2] = {-1, -1};

void OnQuitSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(quit_pipe[1], &byte, 1);
}

// False when `display` names a local X server ("[unix]:N[.S]") that nobody listens for; remote
// displays are left to the toolkit.
bool XServerMayAnswer(const std::string& display) {
#ifdef __linux__
  const size_t colon = display.rfind(':');
  if (colon == std::string::npos) return false;
  const std::string host = display.substr(0, colon);
  if (!host.empty() && host != "unix") return true;
  const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
  const std::string path = "/tmp/.X11-unix/X" + number;
  // The server listens on the socket file and, on Linux, on an abstract socket of the same name.
  for (const bool abstract : {false, true}) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return true;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + (abstract ? 1 : 0), path.data(), path.size());
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
    ::close(fd);
    if (connected) return true;
  }
  return false;
#else
  return true;
#endif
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
  auto value = [](const char* name) {
    const char* text = std::getenv(name);
    return std::string(text != nullptr ? text : "");
  };
  const std::string platform = value("QT_QPA_PLATFORM");
  if (!platform.empty() && platform.rfind("xcb", 0) != 0) return true;  // a platform chosen by hand
  const std::string display = value("DISPLAY");
  if (display.empty()) return platform.empty() && !value("WAYLAND_DISPLAY").empty();
  return XServerMayAnswer(display);
}

}  // namespace qunbot
