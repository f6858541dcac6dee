/*
 * Sums daily statistics rows into a chart. Rows are matched to the last kChartDays days by their
 * day text and kept only for the wanted groups. Their figures are added per day, and their rule
 * and talker lines are merged across all days before the largest are picked.
 */
#include "robot/stats/statistics_counts.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "robot/stats/daily_statistics.h"

namespace qunbot {

std::string DayText(const ChartDate& day) {
  char text[40];
  // Zero-padded so the text can match the rows' day fields exactly; e.g. 2026, 5, 9 gives
  // "2026-05-09".
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.year, day.month, day.day);
  return text;
}

StatisticsChart CountStatistics(const std::vector<StatisticsRow>& rows,
                                const std::vector<std::string>& groups, const ChartDate& today,
                                std::string scope) {
  StatisticsChart chart;
  chart.scope = std::move(scope);
  chart.groupCount = static_cast<int>(groups.size());
  chart.lastDay = today;
  std::map<std::string, int> dayIndex;
  // Maps each of the last kChartDays day texts to its index: the oldest is 0 and today is
  // kChartDays - 1.
  for (int i = 0; i < kChartDays; ++i) dayIndex[DayText(DaysBefore(today, kChartDays - 1 - i))] = i;
  const std::set<std::string> wanted(groups.begin(), groups.end());
  std::map<std::string, int> byRule, talkers;
  for (const StatisticsRow& row : rows) {
    const auto day = dayIndex.find(row.day);
    // Rows outside the window or from groups not listed are dropped.
    if (day == dayIndex.end() || !wanted.contains(row.group)) continue;
    StatisticsDay& figures = chart.perDay[day->second];
    figures.messages += row.messages;
    figures.joins += row.joins;
    figures.removals += row.removals;
    for (const auto& [rule, count] : ReadCountLines(row.byRule)) byRule[rule] += count;
    for (const auto& [name, count] : ReadCountLines(row.talkers)) talkers[name] += count;
  }
  // Every rule is kept, while talkers are cut to kChartTalkers.
  chart.byRule = Largest(byRule, byRule.size());
  chart.talkers = Largest(talkers, kChartTalkers);
  return chart;
}

}  // namespace qunbot
