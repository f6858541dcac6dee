// The local clock and the tick count, the only place where the core asks the operating system
// for the time.
//
// Any thread may call these functions; no locks. On a clock failure the broken-down time is all
// zero (tm_mday 0, which the formatters treat as no valid date).
#ifndef QUNBOT_NET_LOCAL_CLOCK_H_
#define QUNBOT_NET_LOCAL_CLOCK_H_

#include <cstdint>
#include <ctime>

namespace qunbot {

struct LocalNow {
  std::tm time{};       // local date and time
  int millisecond = 0;  // 0 to 999
};

// The current local date and time with milliseconds.
LocalNow ReadLocalClock();
// `moment` in the local time zone; false (and *out untouched) when it cannot be converted.
bool ToLocalTime(std::time_t moment, std::tm* out);
// Milliseconds since an arbitrary fixed start (system start-up where available), modulo 2^32.
std::uint32_t TickCountMs();

}  // namespace qunbot

#endif  // QUNBOT_NET_LOCAL_CLOCK_H_
