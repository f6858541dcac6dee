/*
 * Parses a schedule's days and time text into a weekday bit set and a minute of the day, and sorts
 * matching schedules into due and missed for the minutes a ScheduleClock has not yet looked at.
 * Both parsers pass the text through Plain first. FallsOn parses each schedule again at every
 * minute, so a schedule whose text does not parse never matches. Tick keeps last_ as its only
 * state, counted in whole multiples of 60 seconds.
 */
#include "schedule/clock_schedule.h"

#include <algorithm>

#include "net/local_clock.h"

namespace qunbot {
namespace {

constexpr int kWorkdays = 0b0111110;  // bits 1 … 5
constexpr int kEveryDay = 0b11111110;

// The text with "，" and "：" as their ASCII forms and blanks dropped.
std::string Plain(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Each full-width mark is matched as two bytes, so the extra ++i skips its second byte.
    if (text.compare(i, 2, "，") == 0) {
      out += ',';
      ++i;
    } else if (text.compare(i, 2, "：") == 0) {
      out += ':';
      ++i;
    } else if (text[i] != ' ' && text[i] != '\t') {
      out += text[i];
    }
  }
  return out;
}

// tm_wday counts Sunday as 0; it becomes 7, so Monday to Sunday map to bits 1 to 7 as the masks
// above expect.
int Weekday(const std::tm& local) { return local.tm_wday == 0 ? 7 : local.tm_wday; }

}  // namespace

std::string ParseScheduleDays(const std::string& days, int* weekdays, std::string* normal) {
  const std::string plain = Plain(days);
  *weekdays = 0;
  if (plain == "每天") {
    *weekdays = kEveryDay;
  } else if (plain == "工作日") {
    *weekdays = kWorkdays;
  } else {
    bool digit = false;
    // The appended comma lets the last number close like the others, and each digit must be
    // followed by a comma: "1,3,5" passes, while "13", "1,,3", "1,3," and "" fail. A repeat such
    // as "1,1" only sets the same bit again.
    for (char c : plain + ",") {
      if (c >= '1' && c <= '7' && !digit) {
        *weekdays |= 1 << (c - '0');
        digit = true;
      } else if (c == ',' && digit) {
        digit = false;
      } else {
        *weekdays = 0;
        return "日期应为“每天”、“工作日”或星期几的数字（1 是星期一，7 是星期日），用逗号隔开，如 1,3,5";
      }
    }
  }
  if (normal != nullptr) {
    // The two named forms stay as words; any digit list is rewritten in ascending order without
    // repeats, so "5,1,1" becomes "1,5".
    if (*weekdays == kEveryDay && plain == "每天") {
      *normal = "每天";
    } else if (plain == "工作日") {
      *normal = "工作日";
    } else {
      normal->clear();
      for (int d = 1; d <= 7; ++d) {
        if (*weekdays & (1 << d)) *normal += (normal->empty() ? "" : ",") + std::to_string(d);
      }
    }
  }
  return "";
}

std::string ParseScheduleTime(const std::string& time, int* minuteOfDay, std::string* normal) {
  const std::string plain = Plain(time);
  const size_t colon = plain.find(':');
  const auto digits = [](const std::string& s) {
    return !s.empty() && s.size() <= 2 && s.find_first_not_of("0123456789") == std::string::npos;
  };
  const std::string hour = colon == std::string::npos ? "" : plain.substr(0, colon);
  const std::string minute = colon == std::string::npos ? "" : plain.substr(colon + 1);
  const std::string bad = "时间“" + time + "”不对：应为 24 小时制的 时:分，如 09:00 或 20:30";
  // The hour takes one or two digits and the minute exactly two, so "9:05" passes while "9:5" and
  // "09" fail; these checks also keep stoi from throwing.
  if (!digits(hour) || minute.size() != 2 || !digits(minute)) return bad;
  const int h = std::stoi(hour), m = std::stoi(minute);
  if (h > 23 || m > 59) return bad;
  *minuteOfDay = h * 60 + m;
  if (normal != nullptr) {
    *normal = std::string(1, static_cast<char>('0' + h / 10)) + static_cast<char>('0' + h % 10) +
              ":" + minute;
  }
  return "";
}

std::string CheckSchedule(const ClockSchedule& schedule) {
  int weekdays = 0, minute = 0;
  std::string why = ParseScheduleDays(schedule.days, &weekdays);
  if (why.empty()) why = ParseScheduleTime(schedule.time, &minute);
  return why;
}

bool FallsOn(const ClockSchedule& schedule, const std::tm& local) {
  int weekdays = 0, minute = 0;
  if (!ParseScheduleDays(schedule.days, &weekdays).empty() ||
      !ParseScheduleTime(schedule.time, &minute).empty()) {
    return false;
  }
  return (weekdays & (1 << Weekday(local))) != 0 && minute == local.tm_hour * 60 + local.tm_min;
}

void ScheduleClock::StartFrom(std::time_t minute) { last_ = minute - minute % 60; }

ScheduleTurn ScheduleClock::Tick(const std::vector<ClockSchedule>& schedules, std::time_t now) {
  ScheduleTurn turn;
  const std::time_t current = now - now % 60;
  // On a first tick without StartFrom, the minute before now counts as looked at, so only the
  // current minute is checked and nothing is reported missed.
  if (last_ == 0) last_ = current - 60;
  if (current <= last_) return turn;  // this minute was looked at (or the clock went back)
  // The walk never reaches back more than kLookBackMinutes. Example: last_ at 10:00 and now at
  // 10:03:20 give current 10:03 and the minutes 10:01, 10:02 and 10:03.
  const std::time_t first = std::max(last_ + 60, current - std::time_t{kLookBackMinutes} * 60);
  last_ = current;
  for (std::time_t minute = first; minute <= current; minute += 60) {
    std::tm local{};
    // A minute the local clock cannot convert is skipped and counts as neither due nor missed.
    if (!ToLocalTime(minute, &local)) continue;
    // The current minute and the one before it are in time. In the example, 10:01 is missed while
    // 10:02 and 10:03 are due.
    const bool inTime = current - minute <= 60;
    for (const ClockSchedule& schedule : schedules) {
      if (!schedule.on || !FallsOn(schedule, local)) continue;
      if (!inTime) {
        turn.missed.push_back({schedule.id, minute});
      } else if (std::find(turn.due.begin(), turn.due.end(), schedule.id) == turn.due.end()) {
        turn.due.push_back(schedule.id);
      }
    }
  }
  return turn;
}

}  // namespace qunbot
