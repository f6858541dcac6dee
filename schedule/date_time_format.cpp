/*
 * Turns a broken-down time or an epoch time into text by expanding fixed pictures. FormatDateTime
 * checks the moment, picks one of four styles and one of six parts, and Expand walks each picture,
 * replacing tokens with zero-padded numbers. DateTimeStamp pairs the style 0 date with a 24-hour
 * time picture. The epoch overload and the stamp without arguments convert through the local clock
 * first.
 */
#include "schedule/date_time_format.h"

#include <cstdio>
#include <string_view>

#include "net/local_clock.h"
#include "net/local_text_codec.h"

namespace qunbot {
namespace {

// The pictures of one style; the date keeps its trailing space so that date plus time reads as one
// text.
struct Pictures {
  const char* date;
  const char* time;
  const char* monthDay;
  const char* hourMinute;
  const char* minuteSecond;
};

constexpr Pictures kStyles[] = {
    {"yyyy年MM月dd日 ", "hh时mm分ss秒", "MM月dd日", "hh时mm分", "mm分ss秒"},
    {"yyyy-MM-dd ", "hh:mm:ss", "MM-dd", "hh:mm", "mm:ss"},
    {"yyyy/MM/dd ", "hh/mm/ss", "MM/dd", "hh/mm", "mm/ss"},
    {"yyyyMMdd", "hhmmss", "MMdd", "hhmm", "mmss"},
};

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool IsValidMoment(const std::tm& t) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int year = t.tm_year + 1900;
  // Any year or field out of range yields "", so Expand only sees values it can print; a tm_sec of
  // 60 is refused too.
  if (year < 1601 || year > 30827 || t.tm_mon < 0 || t.tm_mon > 11) return false;
  // February gets 29 days in leap years: 2000 and 2024 are leap years, 1900 is not.
  const int days = kDays[t.tm_mon] + (t.tm_mon == 1 && IsLeapYear(year) ? 1 : 0);
  return t.tm_mday >= 1 && t.tm_mday <= days && t.tm_hour >= 0 && t.tm_hour <= 23 &&
         t.tm_min >= 0 && t.tm_min <= 59 && t.tm_sec >= 0 && t.tm_sec <= 59;
}

void AppendNumber(std::string& out, int value, int width) {
  char buffer[16];
  // "%0*d" pads to the given width, so 5 at width 2 gives "05" and 2016 at width 4 stays "2016". A
  // negative n from snprintf appends nothing.
  int n = std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
  out.append(buffer, n > 0 ? n : 0);
}

// Expands one picture. Date pictures know yyyy, MM and dd; time pictures hh, HH, mm and ss. Every
// other character is copied whole.
std::string Expand(std::string_view picture, const std::tm& t, bool isDate) {
  std::string out;
  if (picture.size() < 3) return out;  // a picture this short shows nothing
  for (size_t i = 0; i < picture.size();) {
    std::string_view rest = picture.substr(i);
    // Tokens are case-sensitive: in a date picture "MM" is the month, and in a time picture "mm"
    // is the minute and "HH" the 24-hour hour.
    auto token = [&](std::string_view name) { return rest.substr(0, name.size()) == name; };
    if (isDate && token("yyyy")) {
      AppendNumber(out, t.tm_year + 1900, 4);
      i += 4;
    } else if (isDate && token("MM")) {
      AppendNumber(out, t.tm_mon + 1, 2);
      i += 2;
    } else if (isDate && token("dd")) {
      AppendNumber(out, t.tm_mday, 2);
      i += 2;
    } else if (!isDate && token("hh")) {
      // On the 12-hour clock, hours 0 and 12 give 12 and hour 15 gives 03.
      AppendNumber(out, t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12, 2);
      i += 2;
    } else if (!isDate && token("HH")) {
      AppendNumber(out, t.tm_hour, 2);
      i += 2;
    } else if (!isDate && token("mm")) {
      AppendNumber(out, t.tm_min, 2);
      i += 2;
    } else if (!isDate && token("ss")) {
      AppendNumber(out, t.tm_sec, 2);
      i += 2;
    } else {
      // Any other character is copied as one whole local-encoding character, so a multibyte mark
      // such as 年 is never split.
      const size_t n = LocalCharLength(picture, i);
      out.append(picture.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace

std::string FormatDateTime(const std::tm& moment, int style, int part) {
  if (!IsValidMoment(moment)) return {};
  // A style or part out of range falls back to 0, so style 9 with part 0 gives the style 0 date
  // and time.
  const Pictures& p = kStyles[style >= 0 && style <= 3 ? style : 0];
  switch (part >= 0 && part <= 5 ? part : 0) {
    case 1: {
      std::string date = Expand(p.date, moment, true);
      // Example for style 1 at 2016-05-03 15:04:05: part 0 gives "2016-05-03 03:04:05" and part 1
      // gives "2016-05-03". The style 3 date has no space, so nothing is trimmed there.
      if (!date.empty() && date.back() == ' ') date.pop_back();
      return date;
    }
    case 2:
      return Expand(p.monthDay, moment, true);
    case 3:
      return Expand(p.time, moment, false);
    case 4:
      return Expand(p.hourMinute, moment, false);
    case 5:
      return Expand(p.minuteSecond, moment, false);
    default:
      return Expand(p.date, moment, true) + Expand(p.time, moment, false);
  }
}

std::string FormatDateTime(std::time_t moment, int style, int part) {
  std::tm local{};
  if (!ToLocalTime(moment, &local)) return {};
  return FormatDateTime(local, style, part);
}

std::string DateTimeStamp(const std::tm& moment) {
  if (!IsValidMoment(moment)) return {};
  return Expand("yyyy年MM月dd日 ", moment, true) + Expand("HH时mm分ss秒", moment, false);
}

std::string DateTimeStamp() { return DateTimeStamp(ReadLocalClock().time); }

}  // namespace qunbot
