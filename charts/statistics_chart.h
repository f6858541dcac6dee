// StatisticsChart: what the statistics chart shows, for one group or for every served group —
// messages, joins and removals on each of the last 30 days, the removals by rule and the members
// who wrote most over those days — and StatisticsChartSvg, the picture of it that the window and
// the web console both show.
//
// The picture is one SVG document (UTF-8, 760 wide, StatisticsChartHeight high) drawn like the
// invitation chart (charts/svg_writer.h): plain shapes and texts, every text through
// DisplayLineUtf8 and escaped for XML, a long name cut to 16 characters and "…".
//
// Plain values and a pure function; any thread. Texts of the data are local text.
#ifndef QUNBOT_CHARTS_STATISTICS_CHART_H_
#define QUNBOT_CHARTS_STATISTICS_CHART_H_

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "charts/invitation_chart.h"

namespace qunbot {

inline constexpr int kChartTalkers = 10;

struct StatisticsDay {
  int messages = 0, joins = 0, removals = 0;
  bool operator==(const StatisticsDay&) const = default;
};

struct StatisticsChart {
  std::string scope;   // the group's name; empty: every served group
  int groupCount = 0;  // the groups counted
  ChartDate lastDay;   // the last of the days (today)
  std::array<StatisticsDay, kChartDays> perDay{};       // the oldest first
  std::vector<std::pair<std::string, int>> byRule;      // removals by rule, the most first
  std::vector<std::pair<std::string, int>> talkers;     // at most kChartTalkers, the most first
};

std::string StatisticsChartSvg(const StatisticsChart& chart);
int StatisticsChartHeight(const StatisticsChart& chart);

}  // namespace qunbot

#endif  // QUNBOT_CHARTS_STATISTICS_CHART_H_
