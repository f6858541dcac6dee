/*
 * Reads the local wall-clock time with milliseconds, converts a time_t to local time with the
 * reentrant localtime_r, and gives a 32-bit monotonic millisecond tick.
 */
#include "net/local_clock.h"

#include <time.h>

namespace qunbot {

LocalNow ReadLocalClock() {
  LocalNow now;
  timespec ts{};
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return now;
  // A failed conversion returns an all-zero LocalNow, discarding the partly filled time.
  if (localtime_r(&ts.tv_sec, &now.time) == nullptr) return LocalNow{};
  now.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
  return now;
}

bool ToLocalTime(std::time_t moment, std::tm* out) {
  std::tm local{};
  if (localtime_r(&moment, &local) == nullptr) return false;
  *out = local;
  return true;
}

std::uint32_t TickCountMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                                    static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u);
}

}  // namespace qunbot
