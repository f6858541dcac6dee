#include "charts/invitation_chart.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "net/display_text.h"

namespace qunbot {
namespace {

constexpr int kWidth = 760;
constexpr int kPlotLeft = 56, kPlotRight = 740, kPlotTop = 84, kPlotBottom = 244;
constexpr int kRowsTop = 316, kRowHeight = 24, kNameRight = 196, kBarLeft = 204, kBarMax = 460;
constexpr int kNameCharacters = 16;
constexpr char kFont[] = "Noto Sans CJK SC, Noto Sans CJK, WenQuanYi Micro Hei, sans-serif";

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  std::string s = text;
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  return s;
}

// Local text as escaped UTF-8, cut to `characters` characters (0: whole) with "…".
std::string Shown(const std::string& local, int characters = 0) {
  std::string utf8 = DisplayLineUtf8(local);  // one visible line, nothing XML may not hold
  if (characters > 0) {
    int count = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
      if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
      if (++count > characters) {
        utf8 = utf8.substr(0, i) + "\xE2\x80\xA6";  // "…"
        break;
      }
    }
  }
  return XmlEscaped(utf8);
}

// The smallest 1, 2 or 5 times a power of ten that is at least `value` (at least 1).
int ScaleTop(int value) {
  for (int power = 1;; power *= 10) {
    for (int step : {1, 2, 5}) {
      if (step * power >= value) return step * power;
    }
  }
}

class Svg {
 public:
  void Text(double x, double y, int size, const std::string& escaped, const char* anchor = "start",
            const char* extra = "") {
    out_ += "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" font-size=\"" +
            std::to_string(size) + "\" text-anchor=\"" + anchor + "\"" + extra + ">" + escaped +
            "</text>\n";
  }
  void Rect(double x, double y, double w, double h, const char* fill) {
    out_ += "<rect x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" width=\"" + Number(w) +
            "\" height=\"" + Number(h) + "\" fill=\"" + fill + "\"/>\n";
  }
  void Line(double x1, double y1, double x2, double y2, const char* stroke) {
    out_ += "<line x1=\"" + Number(x1) + "\" y1=\"" + Number(y1) + "\" x2=\"" + Number(x2) +
            "\" y2=\"" + Number(y2) + "\" stroke=\"" + stroke + "\" stroke-width=\"1\"/>\n";
  }
  void Raw(const std::string& text) { out_ += text; }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

void DrawDays(const InvitationChart& chart, Svg& svg) {
  int total = 0, most = 0;
  for (int count : chart.perDay) {
    total += count;
    most = std::max(most, count);
  }
  svg.Text(20, 64, 13, Shown("最近30天每天记录的邀请（共" + std::to_string(total) + "条）"),
           "start", " font-weight=\"bold\"");
  const int top = ScaleTop(most);
  const double height = kPlotBottom - kPlotTop;
  std::vector<int> marks = {0, top};
  if (top % 2 == 0) marks.insert(marks.begin() + 1, top / 2);
  for (int mark : marks) {
    const double y = kPlotBottom - height * mark / top;
    svg.Line(kPlotLeft, y, kPlotRight, y, mark == 0 ? "#888888" : "#dddddd");
    svg.Text(kPlotLeft - 6, y + 4, 11, std::to_string(mark), "end");
  }
  const double slot = static_cast<double>(kPlotRight - kPlotLeft) / kChartDays;
  for (int i = 0; i < kChartDays; ++i) {
    const int count = chart.perDay[i];
    const double x = kPlotLeft + slot * i + slot * 0.15;
    const double barHeight = height * count / top;
    if (count > 0) {
      svg.Rect(x, kPlotBottom - barHeight, slot * 0.7, barHeight, "#4a90d9");
      svg.Text(x + slot * 0.35, kPlotBottom - barHeight - 3, 10, std::to_string(count), "middle");
    }
    if (i % 5 == 0 || i == kChartDays - 1) {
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
  int most = 1;
  for (const ChartInviter& inviter : chart.top) most = std::max(most, inviter.valid);
  for (size_t i = 0; i < chart.top.size() && i < kChartInviters; ++i) {
    const ChartInviter& inviter = chart.top[i];
    const double y = kRowsTop + kRowHeight * static_cast<double>(i);
    const double width = std::max(2.0, static_cast<double>(kBarMax) * inviter.valid / most);
    svg.Text(kNameRight, y + 13, 12,
             Shown(std::to_string(i + 1) + ". ") + Shown(inviter.name, kNameCharacters), "end");
    svg.Rect(kBarLeft, y, width, 16, "#e08a2c");
    svg.Text(kBarLeft + width + 6, y + 13, 12, std::to_string(inviter.valid));
  }
  if (!chart.membersRead) {
    svg.Text(kBarLeft, kRowsTop + kRowHeight * static_cast<double>(chart.top.size()) + 8, 11,
             Shown("（有的群成员读取失败，未计入）"), "start", " fill=\"#888888\"");
  }
}

}  // namespace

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
  const int rows =
      std::max<int>(1, static_cast<int>(std::min<size_t>(chart.top.size(), kChartInviters)));
  return kRowsTop + kRowHeight * rows + (chart.membersRead ? 12 : 28);
}

std::string InvitationChartSvg(const InvitationChart& chart) {
  const int height = InvitationChartHeight(chart);
  Svg svg;
  const std::string title =
      chart.scope.empty() ? "所有服务中的群（" + std::to_string(chart.groupCount) + "个）的邀请"
                          : "【" + chart.scope + "】的邀请";
  svg.Raw(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
      "version=\"1.1\" width=\"" +
      std::to_string(kWidth) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
      std::to_string(kWidth) + " " + std::to_string(height) + "\" font-family=\"" + kFont +
      "\" fill=\"#333333\">\n");
  svg.Raw("<title>" + Shown(title) + "</title>\n");
  svg.Rect(0, 0, kWidth, height, "#ffffff");
  svg.Text(20, 32, 18, Shown(title), "start", " font-weight=\"bold\"");
  DrawDays(chart, svg);
  DrawTop(chart, svg);
  svg.Raw("</svg>\n");
  return svg.Take();
}

}  // namespace qunbot
