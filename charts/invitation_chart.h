// InvitationChart: what the invitation chart shows, for one group or for every served group —
// the invitations recorded on each of the last 30 days, and the inviters with the most invitees
// still in the group (the counting of the group command "邀请排行"), and InvitationChartSvg, the
// picture of it that the window and the web console both show.
//
// The picture is one SVG document (UTF-8, 760 wide, InvitationChartHeight high: it grows with the
// inviters listed) drawn from plain shapes and texts
// with presentation attributes only, so a browser and Qt's SVG renderer show the same thing. Every
// text in it goes through DisplayUtf8 and is escaped for XML (names from the service may hold "<",
// "&", quotes or control characters); a long name is cut to 16 characters and "…".
//
// Plain values and a pure function; any thread. Texts of the data are local text.
#ifndef QUNBOT_CHARTS_INVITATION_CHART_H_
#define QUNBOT_CHARTS_INVITATION_CHART_H_

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qunbot {

inline constexpr int kChartDays = 30;
inline constexpr int kChartInviters = 10;

struct ChartDate {
  int year = 1970, month = 1, day = 1;
  bool operator==(const ChartDate&) const = default;
};

struct ChartInviter {
  std::string name;  // as the group shows the member (群昵称), local text
  int valid = 0;     // invitees still in the group
  bool operator==(const ChartInviter&) const = default;
};

struct InvitationChart {
  std::string scope;                     // the group's name; empty: every served group
  int groupCount = 0;                    // the groups counted
  ChartDate lastDay;                     // the last of the days (today)
  std::array<int, kChartDays> perDay{};  // invitations recorded on each day, the oldest first
  std::vector<ChartInviter> top;         // at most kChartInviters, the most invitees first
  bool membersRead =
      true;  // false when a group's members could not be read (its inviters are left out)
};

// The date `daysBefore` days before `day`.
ChartDate DaysBefore(const ChartDate& day, int daysBefore);

// The chart as an SVG document (UTF-8).
std::string InvitationChartSvg(const InvitationChart& chart);
// Its height in pixels.
int InvitationChartHeight(const InvitationChart& chart);

// `text` (UTF-8) escaped for XML text and attribute values: & < > " ' as entities, and every
// control character that XML forbids as "?".
std::string XmlEscaped(std::string_view utf8);

}  // namespace qunbot

#endif  // QUNBOT_CHARTS_INVITATION_CHART_H_
