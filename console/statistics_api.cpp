/*
 * Resolves a request's group parameter to a group row id. It answers the statistics chart by
 * handing the job to the robot and waiting for its callback through WaitForJob; a timeout or a
 * stop becomes a 503.
 */
#include "console/statistics_api.h"

#include "console/job_wait.h"
#include "robot/robot.h"

namespace qunbot {

std::optional<RowId> GroupRowOf(Robot& robot, const std::string& group, bool allowAbsent,
                                ApiReply* error) {
  if (group == "all" || (group.empty() && allowAbsent)) return RowId{0};
  // At most 18 digits always fit stoull's 64-bit range. "all" gives 0 whatever allowAbsent says.
  if (group.empty() || group.size() > 18 ||
      group.find_first_not_of("0123456789") != std::string::npos) {
    *error = ErrorReply(400, "group: a group row id or \"all\"");
    return std::nullopt;
  }
  const RowId row = std::stoull(group);
  for (const GroupRow& each : robot.Model().Snapshot().groups) {
    if (each.id == row) return row;
  }
  *error = ErrorReply(404, "no such group row");
  return std::nullopt;
}

ApiReply StatisticsChartReply(Robot& robot, const std::string& group,
                              const std::atomic<bool>& stopping, int timeoutMs) {
  ApiReply error;
  // An absent group is refused here, because an empty string gives 400.
  const std::optional<RowId> row = GroupRowOf(robot, group, false, &error);
  if (!row) return error;
  const std::optional<StatisticsChart> chart = WaitForJob<StatisticsChart>(
      [&](std::function<void(StatisticsChart)> done) { robot.ChartStatistics(*row, std::move(done)); },
      stopping, timeoutMs);
  if (!chart) return ErrorReply(503, "the chart is not ready");
  return {200, StatisticsChartSvg(*chart), "image/svg+xml; charset=utf-8"};
}

}  // namespace qunbot
