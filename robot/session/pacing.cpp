#include "robot/session/pacing.h"

#include <random>
#include <thread>  // brings the clocks; <chrono> itself does not build with GBK literals

namespace qunbot {

int UniformWaitMs(int low, int high) {
  thread_local std::mt19937 generator(
      std::random_device{}() ^
      static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  return std::uniform_int_distribution<int>(low, high)(generator);
}

}  // namespace qunbot
