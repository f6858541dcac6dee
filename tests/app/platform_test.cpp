// The operating-system calls of the program: the first-processor restriction.
#include <gtest/gtest.h>

#ifdef __linux__
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include "app/platform.h"

namespace qunbot {
namespace {

void SetEveryThread(const cpu_set_t& mask) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    sched_setaffinity(static_cast<pid_t>(std::atol(entry.path().filename().c_str())), sizeof(mask), &mask);
  }
}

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
  const pid_t earlierTid = started.get_future().get();

  EXPECT_TRUE(RestrictToFirstCpu());
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  for (const pid_t tid : {pid_t{0}, earlierTid}) {
    cpu_set_t now;
    ASSERT_EQ(sched_getaffinity(tid, sizeof(now), &now), 0);
    EXPECT_EQ(CPU_COUNT(&now), 1) << tid;
    EXPECT_TRUE(CPU_ISSET(first, &now)) << tid;
  }

  done = true;
  earlier.join();
  SetEveryThread(before);
}

}  // namespace
}  // namespace qunbot
#endif
