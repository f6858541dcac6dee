// The benchmarks' memory figure: a process's resident set (VmRSS) as the kernel reports it.
#ifndef QUNBOT_BENCH_RESIDENT_MEMORY_H_
#define QUNBOT_BENCH_RESIDENT_MEMORY_H_

#include <cstdlib>
#include <fstream>
#include <string>

namespace qunbot::bench {

// VmRSS of the process `proc` ("self" or a pid), in kB; 0 when it cannot be read.
inline long ResidentKb(const std::string& proc = "self") {
  std::ifstream status("/proc/" + proc + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

}  // namespace qunbot::bench

#endif  // QUNBOT_BENCH_RESIDENT_MEMORY_H_
