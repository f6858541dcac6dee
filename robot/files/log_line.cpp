/*
 * Formats the log's time stamp from a broken-down local time and puts it before a message;
 * RestampedLogLine strips a leading stamp of digits and units from an already stamped line and
 * stamps it again with the current time.
 */
#include "robot/files/log_line.h"

#include <cstdio>

#include "net/local_clock.h"

namespace qunbot {
namespace {

// The units of a NowText stamp; its digits and these are all it holds.
constexpr const char* kStampUnits[] = {"年", "月", "日", "时", "分", "秒"};

}  // namespace

std::string LogTimeTextOf(const std::tm& t) {
  char buffer[96];
  const int n = std::snprintf(buffer, sizeof buffer, "%d年%d月%d日%d时%02d分%02d秒", t.tm_year + 1900,
                              t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  // A failed snprintf (negative `n`) gives an empty stamp.
  return std::string(buffer, n > 0 ? n : 0);
}

std::string LogLine(const std::string& text) { return LogTimeTextOf(ReadLocalClock().time) + " " + text; }

std::string RestampedLogLine(const std::string& nowTextLine) {
  size_t at = 0;
  // Each pass skips a run of digits and any of the six units; passes repeat while something was
  // skipped, so "2024年5月3日" is consumed whole and the line is kept from its first other character.
  for (bool more = true; more;) {
    more = false;
    while (at < nowTextLine.size() && nowTextLine[at] >= '0' && nowTextLine[at] <= '9') {
      ++at;
      more = true;
    }
    for (const char* unit : kStampUnits) {
      const std::string u(unit);
      if (nowTextLine.compare(at, u.size(), u) == 0) {
        at += u.size();
        more = true;
      }
    }
  }
  return LogLine(nowTextLine.substr(at));
}

}  // namespace qunbot
