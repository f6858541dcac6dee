/*
 * Draws the invitation chart as one SVG string. InvitationChartSvg sizes the picture with
 * InvitationChartHeight, opens an Svg under the title, and lets DrawDays lay out the daily bars in
 * the upper plot. DrawTop then adds the ranked inviter rows below it, and Finish closes the
 * document. Fixed pixel constants place both sections, so the height changes only with the number
 * of inviter rows and whether the footnote is needed. DaysBefore turns a bar's index into its date
 * label, and XmlEscaped is the last step that titles and names reach through Shown.
 */
#include "charts/invitation_chart.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "charts/svg_writer.h"

namespace qunbot {
namespace {

constexpr int kWidth = 760;
constexpr int kPlotLeft = 56, kPlotRight = 740, kPlotTop = 84, kPlotBottom = 244;
constexpr int kRowsTop = 316, kRowHeight = 24, kNameRight = 196, kBarLeft = 204, kBarMax = 460;
// Shown cuts longer inviter names to this many characters and adds an ellipsis.
constexpr int kNameCharacters = 16;

using chart::Number;
using chart::ScaleTop;
using chart::Shown;
using chart::Svg;

void DrawDays(const InvitationChart& chart, Svg& svg) {
  int total = 0, most = 0;
  for (int count : chart.perDay) {
    total += count;
    most = std::max(most, count);
  }
  svg.Text(20, 64, 13, Shown("最近30天每天记录的邀请（共" + std::to_string(total) + "条）"),
           "start", " font-weight=\"bold\"");
  // ScaleTop never returns less than 1, so the divisions below never divide by zero even when
  // every day is 0; a busiest day of 37 gives a scale top of 50.
  const int top = ScaleTop(most);
  const double height = kPlotBottom - kPlotTop;
  std::vector<int> marks = {0, top};
  // A middle mark is added only when top halves evenly: 20 gives 0, 10 and 20, while 5 or 1 give
  // just 0 and the top.
  if (top % 2 == 0) marks.insert(marks.begin() + 1, top / 2);
  for (int mark : marks) {
    const double y = kPlotBottom - height * mark / top;
    svg.Line(kPlotLeft, y, kPlotRight, y, mark == 0 ? "#888888" : "#dddddd");
    svg.Text(kPlotLeft - 6, y + 4, 11, std::to_string(mark), "end");
  }
  // Each of the 30 days gets an equal slot of 684 / 30 = 22.8 pixels, and a bar fills the middle
  // 70% of it, so x + 0.35 * slot is the bar's centre, where its count and date are centred.
  const double slot = static_cast<double>(kPlotRight - kPlotLeft) / kChartDays;
  for (int i = 0; i < kChartDays; ++i) {
    const int count = chart.perDay[i];
    const double x = kPlotLeft + slot * i + slot * 0.15;
    const double barHeight = height * count / top;
    // A day without invitations draws neither a bar nor a count.
    if (count > 0) {
      svg.Rect(x, kPlotBottom - barHeight, slot * 0.7, barHeight, "#4a90d9");
      svg.Text(x + slot * 0.35, kPlotBottom - barHeight - 3, 10, std::to_string(count), "middle");
    }
    // Only every fifth day and the last one are labelled (indices 0, 5, 10, 15, 20, 25 and 29).
    if (i % 5 == 0 || i == kChartDays - 1) {
      // Index 29 is lastDay itself and index 0 is 29 days before it, which matches perDay's
      // oldest-first order.
      const ChartDate day = DaysBefore(chart.lastDay, kChartDays - 1 - i);
      svg.Text(x + slot * 0.35, kPlotBottom + 16, 11,
               std::to_string(day.month) + "/" + std::to_string(day.day), "middle");
    }
  }
}

void DrawTop(const InvitationChart& chart, Svg& svg) {
  svg.Text(20, 300, 13, Shown("邀请有效人数前10名（受邀人仍在群里）"), "start",
           " font-weight=\"bold\"");
  if (chart.top.empty()) {
    svg.Text(kBarLeft, kRowsTop + 16, 12,
             Shown(chart.membersRead ? "暂无仍在群里的受邀人" : "群成员读取失败，无法统计"),
             "start", " fill=\"#888888\"");
    return;
  }
  // Starting at 1 keeps the width division away from zero when every count is 0; the 2-pixel
  // minimum width below still shows such a bar.
  int most = 1;
  for (const ChartInviter& inviter : chart.top) most = std::max(most, inviter.valid);
  // At most kChartInviters rows are drawn, even if top holds more.
  for (size_t i = 0; i < chart.top.size() && i < kChartInviters; ++i) {
    const ChartInviter& inviter = chart.top[i];
    const double y = kRowsTop + kRowHeight * static_cast<double>(i);
    const double width = std::max(2.0, static_cast<double>(kBarMax) * inviter.valid / most);
    svg.Text(kNameRight, y + 13, 12,
             Shown(std::to_string(i + 1) + ". ") + Shown(inviter.name, kNameCharacters), "end");
    svg.Rect(kBarLeft, y, width, 16, "#e08a2c");
    svg.Text(kBarLeft + width + 6, y + 13, 12, std::to_string(inviter.valid));
  }
  // The footnote sits below the last row, and InvitationChartHeight reserves 28 instead of 12
  // pixels of bottom margin for it.
  if (!chart.membersRead) {
    svg.Text(kBarLeft, kRowsTop + kRowHeight * static_cast<double>(chart.top.size()) + 8, 11,
             Shown("（有的群成员读取失败，未计入）"), "start", " fill=\"#888888\"");
  }
}

}  // namespace

// Goes through std::chrono's day count, so month lengths and leap years come out right: 2024-03-01
// with daysBefore 1 gives 2024-02-29.
ChartDate DaysBefore(const ChartDate& day, int daysBefore) {
  using namespace std::chrono;
  const sys_days date = year_month_day{year{day.year}, month{static_cast<unsigned>(day.month)},
                                       std::chrono::day{static_cast<unsigned>(day.day)}};
  const year_month_day result{date - days{daysBefore}};
  return {static_cast<int>(result.year()), static_cast<int>(static_cast<unsigned>(result.month())),
          static_cast<int>(static_cast<unsigned>(result.day()))};
}

std::string XmlEscaped(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        // The byte is compared as unsigned, so UTF-8 bytes of 0x80 and above pass through
        // unchanged. Control bytes other than tab, line feed and carriage return become "?".
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
          out += '?';
        } else {
          out += c;
        }
    }
  }
  return out;
}

int InvitationChartHeight(const InvitationChart& chart) {
  // At least one row is reserved so the empty-list message has room. For example, 3 inviters with
  // members read give 316 + 24 * 3 + 12 = 400.
  const int rows =
      std::max<int>(1, static_cast<int>(std::min<size_t>(chart.top.size(), kChartInviters)));
  return kRowsTop + kRowHeight * rows + (chart.membersRead ? 12 : 28);
}

std::string InvitationChartSvg(const InvitationChart& chart) {
  const int height = InvitationChartHeight(chart);
  Svg svg;
  // The title is still local text here; Begin and Shown each convert and escape it before it is
  // written.
  const std::string title =
      chart.scope.empty() ? "所有服务中的群（" + std::to_string(chart.groupCount) + "个）的邀请"
                          : "【" + chart.scope + "】的邀请";
  svg.Begin(kWidth, height, title);
  svg.Text(20, 32, 18, Shown(title), "start", " font-weight=\"bold\"");
  DrawDays(chart, svg);
  DrawTop(chart, svg);
  return svg.Finish();
}

}  // namespace qunbot
