/*
 * Builds the Prometheus text of the robot's connection state and counters anew on each call. Each
 * family gets its HELP and TYPE lines from Family, followed by its samples. The counters are read
 * one at a time with atomic loads, so the figures are not one snapshot taken together.
 */
#include "console/console_metrics.h"

#include <chrono>
#include <cstdio>

#include "robot/robot.h"

namespace qunbot {
namespace {

void Family(std::string* out, const char* name, const char* type, const char* help) {
  *out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

// NaN is the only value unequal to itself, and Prometheus reads the literal NaN. Anything else
// gets three decimals, so 12.34567 becomes "12.346".
std::string Number(double value) {
  if (value != value) return "NaN";
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

}  // namespace

std::string MetricsText(Robot& robot) {
  RobotContext& context = robot.Context();
  const RobotCounters& counters = context.counters;
  std::string out;

  Family(&out, "qunbot_state", "gauge", "The connection to the service: 1 for the current state.");
  // Each listed state gets a line: 1 for the current one and 0 for the rest, so a query can select
  // on the label.
  static const std::pair<ConnectionState, const char*> kStates[] = {
      {ConnectionState::kNotLoggedIn, "not_logged_in"},
      {ConnectionState::kWaitingForScan, "waiting_for_scan"},
      {ConnectionState::kScanned, "scanned"},
      {ConnectionState::kLoggedIn, "logged_in"},
      {ConnectionState::kFailed, "failed"},
      {ConnectionState::kExpired, "expired"},
  };
  const ConnectionState now = context.connection.State();
  for (const auto& [state, name] : kStates)
    out += std::string("qunbot_state{state=\"") + name + "\"} " + (state == now ? "1" : "0") + "\n";

  Family(&out, "qunbot_uptime_seconds", "gauge", "Seconds since the robot started.");
  out += "qunbot_uptime_seconds " +
         Number(std::chrono::duration<double>(RobotCounters::SteadyClock::now() - counters.started)
                    .count()) +
         "\n";
  Family(&out, "qunbot_syncs_total", "counter", "Message syncs that the service answered.");
  out += "qunbot_syncs_total " + std::to_string(counters.syncs.load()) + "\n";
  Family(&out, "qunbot_sync_failures_total", "counter", "Message syncs that failed.");
  out += "qunbot_sync_failures_total " + std::to_string(counters.syncFailures.load()) + "\n";
  Family(&out, "qunbot_last_good_sync_age_seconds", "gauge",
         "Seconds since the last good sync (NaN: none yet).");
  // A negative age means there has been no good sync yet, and it is shown as NaN.
  const double age = counters.SecondsSinceGoodSync();
  out += "qunbot_last_good_sync_age_seconds " + (age < 0 ? std::string("NaN") : Number(age)) + "\n";
  Family(&out, "qunbot_messages_handled_total", "counter", "Messages handed to the rules.");
  out += "qunbot_messages_handled_total " + std::to_string(counters.messagesHandled.load()) + "\n";
  Family(&out, "qunbot_removals_total", "counter",
         "Members removed, by the rule that removed them.");
  // Rule indices run from 0 to kRemovalRules−1. Each is cast back to RemovalRule for its label and
  // indexes the removals array.
  for (int rule = 0; rule < kRemovalRules; ++rule) {
    out += std::string("qunbot_removals_total{rule=\"") +
           RemovalRuleName(static_cast<RemovalRule>(rule)) + "\"} " +
           std::to_string(counters.removals[rule].load()) + "\n";
  }
  Family(&out, "qunbot_joins_recorded_total", "counter", "Invitations recorded.");
  out += "qunbot_joins_recorded_total " + std::to_string(counters.joinsRecorded.load()) + "\n";
  return out;
}

}  // namespace qunbot
