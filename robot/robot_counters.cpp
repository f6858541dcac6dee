/*
 * Counts syncs and removals, and names removal rules for the monitoring output. Each thread keeps
 * its own current rule. A CountedRule sets that rule for its lifetime and puts the earlier one
 * back when it ends, so nested rules unwind in order. The last good sync is stored as nanoseconds
 * since `started`, where 0 means there has been none.
 */
#include "robot/robot_counters.h"

namespace qunbot {
namespace {

// Each thread starts at kNone, so a removal made outside any CountedRule counts in slot 0.
thread_local RemovalRule current_rule = RemovalRule::kNone;

}  // namespace

const char* RemovalRuleName(RemovalRule rule) {
  switch (rule) {
    case RemovalRule::kInvitation:
      return "invitation";
    case RemovalRule::kLink:
      return "link";
    case RemovalRule::kPicture:
      return "picture";
    case RemovalRule::kQrCode:
      return "qrcode";
    case RemovalRule::kKickCommand:
      return "kick_command";
    case RemovalRule::kKeyword:
      return "keyword";
    case RemovalRule::kLength:
      return "length";
    case RemovalRule::kFlood:
      return "flood";
    case RemovalRule::kBlacklist:
      return "blacklist";
    case RemovalRule::kOperator:
      return "operator";
    case RemovalRule::kNone:
      break;
  }
  // kNone, and any value not listed above, is named "other".
  return "other";
}

RemovalRule RemovalRuleOf(DispatchLine line) {
  switch (line) {
    case DispatchLine::kJoinNotice:
      return RemovalRule::kInvitation;
    case DispatchLine::kLinkRule:
      return RemovalRule::kLink;
    case DispatchLine::kPictureRule:
      return RemovalRule::kPicture;
    case DispatchLine::kQrCodeRule:
      return RemovalRule::kQrCode;
    case DispatchLine::kKickCommand:
      return RemovalRule::kKickCommand;
    case DispatchLine::kKeywordRule:
      return RemovalRule::kKeyword;
    case DispatchLine::kLengthRule:
      return RemovalRule::kLength;
    // Any other dispatch line gives kNone, which is counted and named as "other".
    default:
      return RemovalRule::kNone;
  }
}

void RobotCounters::CountSync(bool good) {
  if (!good) {
    ++syncFailures;
    return;
  }
  ++syncs;
  const auto since = SteadyClock::now() - started;
  // The value is raised to at least 1 because 0 marks "no good sync yet". Without this, a sync
  // measured at 0 ns would read as none.
  lastGoodSyncNs_ = std::max<std::int64_t>(
      1, std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
}

void RobotCounters::CountRemoval() { CountRemoval(CountedRule::Current()); }

void RobotCounters::CountRemoval(RemovalRule rule) { ++removals[static_cast<int>(rule)]; }

double RobotCounters::SecondsSinceGoodSync() const {
  const std::int64_t last = lastGoodSyncNs_;
  if (last == 0) return -1;
  // now − started − last is the time since that sync. For example, if started + 5 s held the sync
  // and it is now started + 8 s, this gives 3 s.
  const auto since = SteadyClock::now() - started - std::chrono::nanoseconds(last);
  return std::chrono::duration<double>(since).count();
}

// The previous rule must be restored on the same thread, which holds because current_rule is
// thread_local.
CountedRule::CountedRule(RemovalRule rule) : previous_(current_rule) { current_rule = rule; }

CountedRule::~CountedRule() { current_rule = previous_; }

RemovalRule CountedRule::Current() { return current_rule; }

}  // namespace qunbot
