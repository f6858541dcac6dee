#include "app/platform.h"

#include <malloc.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <ctime>
#include <set>
#include <string>

#ifdef __linux__
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace qunbot {
namespace {
int run_folder_lock = -1;  // the lock file's descriptor while the run folder is held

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

bool LockRunFolder(const std::filesystem::path& dir, std::string* holder) {
#ifdef __linux__
  const std::filesystem::path file = dir / "qunbot.lock";
  // O_NOFOLLOW: a link planted in the folder must not make the program empty its target;
  // O_NONBLOCK: a FIFO there must not hang the start.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) {
    *holder = "its lock file cannot be opened (" + std::string(std::strerror(errno)) + ")";
    return false;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    *holder = "its lock file qunbot.lock is not a regular file";
    ::close(fd);
    return false;
  }
  // flock, not fcntl: the lock belongs to this open file, so no other open of the file in this
  // process can drop it by closing.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    char text[256] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    std::string who(text, n > 0 ? static_cast<size_t>(n) : 0);
    while (!who.empty() && (who.back() == '\n' || who.back() == '\r')) who.pop_back();
    *holder = who.empty() ? "another qunbot" : "another qunbot (" + who + ")";
    ::close(fd);
    return false;
  }
  char stamp[64] = {};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  const std::string text = "pid " + std::to_string(::getpid()) + ", started " + stamp + "\n";
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
    // The lock holds all the same; only the description is missing.
  }
  if (run_folder_lock >= 0) ::close(run_folder_lock);
  run_folder_lock = fd;
  return true;
#else
  return true;
#endif
}

std::filesystem::path ProgramFolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program.parent_path();
}

bool FolderWritable(const std::filesystem::path& dir) {
#ifdef __linux__
  std::error_code error;
  if (!std::filesystem::is_directory(dir, error)) return false;
  std::string probe = (dir / ".qunbot-XXXXXX").string();
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
#else
  return true;
#endif
}

sigset_t QuitSignals() {
  sigset_t quit;
  sigemptyset(&quit);
  for (const int signal : {SIGHUP, SIGINT, SIGTERM, SIGQUIT}) sigaddset(&quit, signal);
  return quit;
}

void PrepareProcess() {
#ifdef __linux__
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      // The lowest free descriptor: this one.
      const int null = ::open("/dev/null", O_RDWR);
      if (null >= 0 && null != fd) ::close(null);
    }
  }
  ::umask(077);
  std::signal(SIGPIPE, SIG_IGN);
  ::mallopt(M_ARENA_MAX, 2);
#endif
}

void ReturnFreeMemory() {
#ifdef __linux__
  ::malloc_trim(0);
#endif
}

bool BlockQuitSignals() {
#ifdef __linux__
  const sigset_t quit = QuitSignals();
  return pthread_sigmask(SIG_BLOCK, &quit, nullptr) == 0;
#else
  return false;
#endif
}

int WaitForQuitSignal() {
#ifdef __linux__
  const sigset_t quit = QuitSignals();
  int signal = 0;
  while (sigwait(&quit, &signal) != 0) {
  }
  return signal;
#else
  return 0;
#endif
}

void ReleaseRunFolder() {
#ifdef __linux__
  if (run_folder_lock >= 0) ::close(run_folder_lock);
  run_folder_lock = -1;
#endif
}

}  // namespace qunbot
