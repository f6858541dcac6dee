/*
 * Draws the statistics chart as one SVG string, from top to bottom: a title, a plot of message
 * bars, a plot of joins and removals with a legend, a one-line summary of removals by rule, and
 * ranked talker rows. StatisticsChartSvg calls the drawing helpers in that order on one Svg. Each
 * helper places its content by the fixed pixel constants, so moving a section means changing those
 * constants together. DrawBars serves both plots by taking pointers to StatisticsDay fields.
 * StatisticsChartHeight grows the picture with the number of talker rows, and dates and scale tops
 * come from the helpers shared with the invitation chart.
 */
#include "charts/statistics_chart.h"

#include <algorithm>

#include "charts/svg_writer.h"

namespace qunbot {
namespace {

using chart::ScaleTop;
using chart::Shown;
using chart::Svg;

constexpr int kWidth = 760;
constexpr int kPlotLeft = 56, kPlotRight = 740;
constexpr int kMessagesTop = 84, kMessagesBottom = 214;
constexpr int kPeopleTop = 270, kPeopleBottom = 380;
constexpr int kRulesY = 430;
constexpr int kRowsTop = 484, kRowHeight = 24, kNameRight = 196, kBarLeft = 204, kBarMax = 460;
constexpr int kNameCharacters = 16;
constexpr char kMessageColour[] = "#4a90d9", kJoinColour[] = "#3aa55d", kRemovalColour[] = "#d9534f";

// The scale lines and numbers of a plot whose top stands for `top`.
void DrawScale(Svg& svg, int plotTop, int plotBottom, int top) {
  // The marks are 0, top and, when top is even, its half. ScaleTop keeps top at least 1, so y
  // never divides by zero.
  std::vector<int> marks = {0, top};
  if (top % 2 == 0) marks.insert(marks.begin() + 1, top / 2);
  for (int mark : marks) {
    const double y = plotBottom - static_cast<double>(plotBottom - plotTop) * mark / top;
    svg.Line(kPlotLeft, y, kPlotRight, y, mark == 0 ? "#888888" : "#dddddd");
    svg.Text(kPlotLeft - 6, y + 4, 11, std::to_string(mark), "end");
  }
}

// Bars for each day: one series per entry of `series` side by side, with the dates below.
struct Series {
  // A pointer to the StatisticsDay field this series reads, so one DrawBars covers messages, joins
  // and removals alike.
  int StatisticsDay::*field;
  const char* colour;
};
void DrawBars(const StatisticsChart& chart, Svg& svg, int plotTop, int plotBottom,
              const std::vector<Series>& series) {
  int most = 0;
  // The maximum runs over every series, so series drawn together share one scale and their bars
  // stay comparable.
  for (const StatisticsDay& day : chart.perDay)
    for (const Series& s : series) most = std::max(most, day.*s.field);
  const int top = ScaleTop(most);
  DrawScale(svg, plotTop, plotBottom, top);
  const double slot = static_cast<double>(kPlotRight - kPlotLeft) / kChartDays;
  // Each day's 70% of a slot is split among the series. With joins and removals, each bar is 22.8
  // * 0.7 / 2, about 8 pixels wide, and bars sit side by side by index k.
  const double width = slot * 0.7 / static_cast<double>(series.size());
  const double height = plotBottom - plotTop;
  for (int i = 0; i < kChartDays; ++i) {
    const double left = kPlotLeft + slot * i + slot * 0.15;
    for (size_t k = 0; k < series.size(); ++k) {
      const int count = chart.perDay[i].*series[k].field;
      // A count of zero or less draws no bar.
      if (count <= 0) continue;
      const double barHeight = height * count / top;
      svg.Rect(left + width * static_cast<double>(k), plotBottom - barHeight, width, barHeight,
               series[k].colour);
    }
    // Dates go under every fifth day and the last one, centred under that day's group of bars;
    // index 29 is lastDay.
    if (i % 5 == 0 || i == kChartDays - 1) {
      const ChartDate day = DaysBefore(chart.lastDay, kChartDays - 1 - i);
      svg.Text(left + slot * 0.35, plotBottom + 16, 11,
               std::to_string(day.month) + "/" + std::to_string(day.day), "middle");
    }
  }
}

int Total(const StatisticsChart& chart, int StatisticsDay::*field) {
  int total = 0;
  for (const StatisticsDay& day : chart.perDay) total += day.*field;
  return total;
}

void DrawLegend(Svg& svg, double x, double y, const char* colour, const std::string& label) {
  // The 12-pixel square starts 10 pixels above the baseline y, so it lines up with the 12-point
  // label beside it.
  svg.Rect(x, y - 10, 12, 12, colour);
  svg.Text(x + 16, y, 12, Shown(label));
}

void DrawRules(const StatisticsChart& chart, Svg& svg) {
  std::string text = "移除原因：";
  // With no rules the text ends in 无. Otherwise the entries are written as "rule count" in
  // byRule's order, joined by full-width commas, in one uncut text element.
  if (chart.byRule.empty()) text += "无";
  for (size_t i = 0; i < chart.byRule.size(); ++i) {
    if (i > 0) text += "，";
    text += chart.byRule[i].first + " " + std::to_string(chart.byRule[i].second);
  }
  svg.Text(20, kRulesY, 12, Shown(text));
}

void DrawTalkers(const StatisticsChart& chart, Svg& svg) {
  svg.Text(20, kRowsTop - 16, 13, Shown("发言最多的10位成员（每天前10名合计）"), "start",
           " font-weight=\"bold\"");
  if (chart.talkers.empty()) {
    svg.Text(kBarLeft, kRowsTop + 16, 12, Shown("暂无发言"), "start", " fill=\"#888888\"");
    return;
  }
  // Starting at 1 avoids a zero divisor when every count is 0; widths are scaled to the largest
  // count, with a floor of 2 pixels.
  int most = 1;
  for (const auto& [name, count] : chart.talkers) most = std::max(most, count);
  // At most kChartTalkers rows are drawn, however many talkers are passed.
  for (size_t i = 0; i < chart.talkers.size() && i < kChartTalkers; ++i) {
    const auto& [name, count] = chart.talkers[i];
    const double y = kRowsTop + kRowHeight * static_cast<double>(i);
    const double width = std::max(2.0, static_cast<double>(kBarMax) * count / most);
    svg.Text(kNameRight, y + 13, 12, Shown(std::to_string(i + 1) + ". ") + Shown(name, kNameCharacters),
             "end");
    svg.Rect(kBarLeft, y, width, 16, kMessageColour);
    svg.Text(kBarLeft + width + 6, y + 13, 12, std::to_string(count));
  }
}

}  // namespace

int StatisticsChartHeight(const StatisticsChart& chart) {
  // At least one row is reserved for the empty-list message: 10 talkers give 484 + 240 + 12 = 736
  // pixels, and no talkers give 484 + 24 + 12 = 520.
  const int rows = std::max<int>(1, static_cast<int>(std::min<size_t>(chart.talkers.size(), kChartTalkers)));
  return kRowsTop + kRowHeight * rows + 12;
}

std::string StatisticsChartSvg(const StatisticsChart& chart) {
  const int height = StatisticsChartHeight(chart);
  const std::string title =
      chart.scope.empty() ? "所有服务中的群（" + std::to_string(chart.groupCount) + "个）的统计"
                          : "【" + chart.scope + "】的统计";
  Svg svg;
  svg.Begin(kWidth, height, title);
  svg.Text(20, 32, 18, Shown(title), "start", " font-weight=\"bold\"");
  svg.Text(20, 64, 13,
           Shown("最近30天每天的消息（共" + std::to_string(Total(chart, &StatisticsDay::messages)) +
                 "条）"),
           "start", " font-weight=\"bold\"");
  DrawBars(chart, svg, kMessagesTop, kMessagesBottom, {{&StatisticsDay::messages, kMessageColour}});
  svg.Text(20, kPeopleTop - 20, 13, Shown("最近30天每天的入群与移除"), "start", " font-weight=\"bold\"");
  // The two legend entries sit at fixed x positions on the heading's baseline, and each label
  // carries its series' 30-day total from Total.
  DrawLegend(svg, 420, kPeopleTop - 20, kJoinColour,
             "入群 " + std::to_string(Total(chart, &StatisticsDay::joins)));
  DrawLegend(svg, 540, kPeopleTop - 20, kRemovalColour,
             "移除 " + std::to_string(Total(chart, &StatisticsDay::removals)));
  DrawBars(chart, svg, kPeopleTop, kPeopleBottom,
           {{&StatisticsDay::joins, kJoinColour}, {&StatisticsDay::removals, kRemovalColour}});
  DrawRules(chart, svg);
  DrawTalkers(chart, svg);
  return svg.Finish();
}

}  // namespace qunbot
