// The robot benchmarks' clocks: wall time and the whole process's CPU time, in seconds.
#ifndef QUNBOT_BENCH_ROBOT_BENCH_CLOCK_H_
#define QUNBOT_BENCH_ROBOT_BENCH_CLOCK_H_

#include <ctime>

namespace qunbot::bench {

inline double WallSeconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

inline double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

}  // namespace qunbot::bench

#endif  // QUNBOT_BENCH_ROBOT_BENCH_CLOCK_H_
