// RobotCounters: what the robot has done since it started, for a monitoring system (the web
// console's /metrics): syncs and failed syncs, the time of the last good sync, messages handled,
// invitations recorded, and removals by the rule that made them.
//
// A removal counts for the rule running on the removing thread: DispatchToGroups names it with a
// CountedRule for the time the rule runs; the operator's removals count as kOperator.
//
// Threads: any; atomics only, nothing waits. Times are of the steady clock (real time, not the
// robot's injected clock: a monitoring system asks how long ago, in seconds of its own).
#ifndef QUNBOT_ROBOT_ROBOT_COUNTERS_H_
#define QUNBOT_ROBOT_ROBOT_COUNTERS_H_

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

#include "robot/rules/dispatch_table.h"

namespace qunbot {

enum class RemovalRule {
  kNone,
  kInvitation,
  kLink,
  kPicture,
  kQrCode,
  kKickCommand,
  kKeyword,
  kLength,
  kFlood,
  kBlacklist,
  kOperator
};
inline constexpr int kRemovalRules = static_cast<int>(RemovalRule::kOperator) + 1;

// "invitation", "link", "picture", "qrcode", "kick_command", "keyword", "length", "flood",
// "blacklist", "operator"
// ("other" for kNone).
const char* RemovalRuleName(RemovalRule rule);
// The rule a dispatch line runs (kNone for a line that removes nobody).
RemovalRule RemovalRuleOf(DispatchLine line);

struct RobotCounters {
  using SteadyClock = std::chrono::steady_clock;

  std::atomic<std::uint64_t> syncs{0};
  std::atomic<std::uint64_t> syncFailures{0};
  std::atomic<std::uint64_t> messagesHandled{0};
  std::atomic<std::uint64_t> joinsRecorded{0};
  std::array<std::atomic<std::uint64_t>, kRemovalRules> removals{};
  const SteadyClock::time_point started = SteadyClock::now();

  void CountSync(bool good);
  // Counts a removal for the rule the calling thread runs (CountedRule), kNone when none.
  void CountRemoval();
  void CountRemoval(RemovalRule rule);
  // Seconds since the last good sync; negative when there was none.
  double SecondsSinceGoodSync() const;

 private:
  std::atomic<std::int64_t> lastGoodSyncNs_{0};  // since `started`; 0: none yet
};

// Names the rule whose removals the calling thread counts while it lives.
class CountedRule {
 public:
  explicit CountedRule(RemovalRule rule);
  ~CountedRule();
  CountedRule(const CountedRule&) = delete;
  CountedRule& operator=(const CountedRule&) = delete;
  static RemovalRule Current();

 private:
  RemovalRule previous_;
};

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_ROBOT_COUNTERS_H_
