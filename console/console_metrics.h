// The robot's figures for a monitoring system, in the Prometheus text format (version 0.0.4),
// served by the web console as GET /metrics with the console's token (Authorization: Bearer):
//
//   qunbot_state{state="logged_in"} 1          the connection state (one line per state, 1 for
//                                                the current one: not_logged_in, waiting_for_scan,
//                                                scanned, logged_in, failed, expired)
//   qunbot_uptime_seconds                        since the robot started
//   qunbot_syncs_total, qunbot_sync_failures_total
//   qunbot_last_good_sync_age_seconds            NaN before the first good sync
//   qunbot_messages_handled_total
//   qunbot_removals_total{rule="keyword"}        one line per rule (robot/robot_counters.h)
//   qunbot_joins_recorded_total                  invitations recorded in 邀请记录
//
// Pure reads of the robot's counters and connection state; any thread; never waits.
#ifndef QUNBOT_CONSOLE_CONSOLE_METRICS_H_
#define QUNBOT_CONSOLE_CONSOLE_METRICS_H_

#include <string>
#include <string_view>

namespace qunbot {

class Robot;

inline constexpr std::string_view kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

std::string MetricsText(Robot& robot);

}  // namespace qunbot

#endif  // QUNBOT_CONSOLE_CONSOLE_METRICS_H_
