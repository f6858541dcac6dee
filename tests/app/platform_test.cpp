// The operating-system calls of the program: the first-processor restriction, the display check.
#include <gtest/gtest.h>

#ifdef __linux__
#include <sched.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "app/platform.h"

namespace qunbot {
namespace {

// /proc/self/task lists one entry per thread, named by its thread id. The affinity call's result
// is ignored, so a thread that exits meanwhile does not stop the restore.
void SetEveryThread(const cpu_set_t& mask) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    sched_setaffinity(static_cast<pid_t>(std::atol(entry.path().filename().c_str())), sizeof(mask), &mask);
  }
}

// The restriction must reach a thread that was already running, not only the calling thread.
TEST(PlatformTest, FirstProcessorRestrictionReachesThreadsAlreadyRunning) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof(before), &before), 0);

  // A thread started before the restriction, as the toolkit's own threads are.
  std::promise<pid_t> started;
  std::atomic<bool> done{false};
  std::thread earlier([&] {
    started.set_value(gettid());
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  // Blocks until the thread is running and has published its id.
  const pid_t earlierTid = started.get_future().get();

  EXPECT_TRUE(RestrictToFirstCpu());
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  // A thread id of 0 asks sched_getaffinity about the calling thread.
  for (const pid_t tid : {pid_t{0}, earlierTid}) {
    cpu_set_t now;
    ASSERT_EQ(sched_getaffinity(tid, sizeof(now), &now), 0);
    EXPECT_EQ(CPU_COUNT(&now), 1) << tid;
    EXPECT_TRUE(CPU_ISSET(first, &now)) << tid;
  }

  // The helper thread is stopped before the original mask is restored on every thread, so later
  // tests run unrestricted.
  done = true;
  earlier.join();
  SetEveryThread(before);
}

// Sets or (for nullptr) removes an environment variable for the life of the object.
class ScopedEnv {
 public:
  // Only the pointer to the name is kept, so the name must outlive the object; here every name is
  // a string literal.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  // Restores the earlier value, or removes the variable if it had none.
  ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(PlatformTest, DisplayIsAvailableOnlyWhereTheToolkitCanReachOne) {
  // An X server of our own for display :4711: a listener on its abstract socket.
  const int server = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = "/tmp/.X11-unix/X4711";
  // sun_path[0] stays zero from the {} initialisation, which puts the socket in Linux's abstract
  // namespace. The length passed to bind counts no terminating NUL.
  std::memcpy(address.sun_path + 1, path.data(), path.size());
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address),
                 static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size())),
            0);
  // Listening lets a connection to display :4711 succeed; the ":4712" case has no listener and
  // expects no display.
  ASSERT_EQ(listen(server, 4), 0);

  const struct {
    const char* platform;
    const char* display;
    const char* wayland;
    bool available;
  } cases[] = {
      {"offscreen", nullptr, nullptr, true}, {nullptr, ":4711", nullptr, true},
      {nullptr, ":4711.0", nullptr, true},   {"xcb", "unix:4711", nullptr, true},
      {nullptr, ":4712", nullptr, false},    {"xcb", nullptr, nullptr, false},
      {nullptr, nullptr, nullptr, false},    {nullptr, nullptr, "wayland-0", true},
      {nullptr, "far.example:0", nullptr, true},
  };
  for (const auto& c : cases) {
    // Each case sets or clears all three variables. The objects restore them at the end of the
    // iteration, so no case sees another's settings.
    ScopedEnv platform("QT_QPA_PLATFORM", c.platform);
    ScopedEnv display("DISPLAY", c.display);
    ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
    EXPECT_EQ(DisplayAvailable(), c.available)
        << (c.platform ? c.platform : "-") << " " << (c.display ? c.display : "-");
  }
  close(server);
}

}  // namespace
}  // namespace qunbot
#endif
