// The counts behind the statistics chart (charts/statistics_chart.h): the rows of `群统计` of the
// given groups (by 微信群) over the last kChartDays days up to `today`, added up per day; the
// removals by rule and the members who wrote most added up over those days from each row's lines
// (robot/stats/daily_statistics.h), the most first.
//
// Pure; any thread.
#ifndef QUNBOT_ROBOT_STATS_STATISTICS_COUNTS_H_
#define QUNBOT_ROBOT_STATS_STATISTICS_COUNTS_H_

#include <string>
#include <vector>

#include "charts/statistics_chart.h"
#include "storage/invitation_store.h"

namespace qunbot {

// "2026-05-09" for a chart date.
std::string DayText(const ChartDate& day);

StatisticsChart CountStatistics(const std::vector<StatisticsRow>& rows,
                                const std::vector<std::string>& groups, const ChartDate& today,
                                std::string scope);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_STATS_STATISTICS_COUNTS_H_
