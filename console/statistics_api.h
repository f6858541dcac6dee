// The statistics' part of the web console's API (docs/console.md):
//
//   GET /api/statistics-chart  ?group=ID|all: the statistics chart (charts/statistics_chart.h) of
//                              the group row, or of every served group, as image/svg+xml, after
//                              the day's counts are written; 400 for a bad group, 404 for a row
//                              that is gone, 503 when the robot does not answer in time.
//
// Threads: a console handler's (it waits for the robot's operator worker, bounded by the timeout).
#ifndef QUNBOT_CONSOLE_STATISTICS_API_H_
#define QUNBOT_CONSOLE_STATISTICS_API_H_

#include <atomic>
#include <optional>
#include <string>

#include "console/console_api.h"
#include "robot/state/robot_state.h"

namespace qunbot {

class Robot;

// The group row a request's "group" names: 0 for "all" (when `allowAll`) or for an absent one
// (when `allowAbsent`); nullopt (and `error` the 400 or 404 answer) otherwise.
std::optional<RowId> GroupRowOf(Robot& robot, const std::string& group, bool allowAbsent,
                                ApiReply* error);

ApiReply StatisticsChartReply(Robot& robot, const std::string& group,
                              const std::atomic<bool>& stopping, int timeoutMs);

}  // namespace qunbot

#endif  // QUNBOT_CONSOLE_STATISTICS_API_H_
