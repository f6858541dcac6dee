// The process benchmarks' waits on the simulator: how many requests reached it, and polling until a
// condition holds.
#ifndef QUNBOT_BENCH_SIM_WAITS_H_
#define QUNBOT_BENCH_SIM_WAITS_H_

#include <chrono>
#include <string>
#include <thread>

#include "sim/chat_sim.h"

namespace qunbot::bench {

// The requests the simulator received whose URL contains `part`.
inline int CountRequests(const sim::ChatSim& sim, const std::string& part) {
  int n = 0;
  for (const auto& request : sim.Requests()) n += request.url.find(part) != std::string::npos;
  return n;
}

// Polls `done` every `pollMs` until it holds (true) or `seconds` have passed (false).
template <typename F>
bool WaitFor(F done, int seconds, int pollMs = 50) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
  }
  return true;
}

}  // namespace qunbot::bench

#endif  // QUNBOT_BENCH_SIM_WAITS_H_
