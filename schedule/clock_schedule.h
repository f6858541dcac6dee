// Clock-time schedules: messages sent at a time of day on chosen days, and the daily backup's
// time. This file is the policy only: what a schedule is, how its days and time are written, and
// which schedules fall due (or were missed) as the minute timer ticks. Sending is the robot's.
//
// Days: "每天" (every day), "工作日" (Monday to Friday) or weekdays as numbers 1 (Monday) to 7
// (Sunday) separated by commas ("1,3,5"; "，" and blanks are taken too). Time: "H:MM" or "HH:MM"
// on the 24-hour clock of the machine's local time ("：" taken too), kept as "HH:MM".
//
// ScheduleClock remembers the last minute it looked at. At each tick it walks the minutes since
// then: a schedule whose day and time fall on the current minute (or the one before it, so a tick
// that comes late by a few seconds loses nothing) is due; one that fell on an earlier minute —
// the robot was stopped, asleep, or its timer did not tick — is missed, and is never sent late.
// Each schedule falls due at most once per tick. A clock set back does not repeat a minute.
//
// Pure values and functions; a ScheduleClock is used by one thread at a time (the robot guards
// it). No failure modes beyond the parse results.
#ifndef QUNBOT_SCHEDULE_CLOCK_SCHEDULE_H_
#define QUNBOT_SCHEDULE_CLOCK_SCHEDULE_H_

#include <ctime>
#include <string>
#include <vector>

namespace qunbot {

struct ClockSchedule {
  int id = 0;
  std::string days = {};                 // as written (see above)
  std::string time = {};                 // "HH:MM"
  std::vector<std::string> groups = {};  // group names; empty: every ticked group
  std::string picture = {};              // a picture name in 图片 (without ".JPG"); "" for none
  std::string text = {};
  bool on = true;
  bool operator==(const ClockSchedule&) const = default;
};

// The weekdays `days` names as bits 1 (Monday) … 7 (Sunday); "" when it is one of the forms,
// else why not (local text). `normal` (when given) gets the form as kept ("1,3,5").
std::string ParseScheduleDays(const std::string& days, int* weekdays, std::string* normal = nullptr);
// The minute of the day `time` names; "" when it is a time, else why not. `normal` gets "HH:MM".
std::string ParseScheduleTime(const std::string& time, int* minuteOfDay, std::string* normal = nullptr);
// "" when the schedule's days and time are right, else why not.
std::string CheckSchedule(const ClockSchedule& schedule);
// True when the schedule's days and time fall on this local minute.
bool FallsOn(const ClockSchedule& schedule, const std::tm& local);

struct ScheduleTurn {
  std::vector<int> due;  // ids, each once
  struct Missed {
    int id;
    std::time_t minute;  // when it should have been sent
  };
  std::vector<Missed> missed;
};

class ScheduleClock {
 public:
  // The longest stretch looked back over for missed schedules.
  static constexpr int kLookBackMinutes = 7 * 24 * 60;
  // Starts looking from `minute`'s minute (exclusive): the stop of an earlier run, or now.
  void StartFrom(std::time_t minute);
  // The schedules that fall due at `now` and those missed since the last tick (only schedules
  // that are on count).
  ScheduleTurn Tick(const std::vector<ClockSchedule>& schedules, std::time_t now);
  std::time_t LastMinute() const { return last_; }

 private:
  std::time_t last_ = 0;  // the last minute looked at; 0: none yet
};

}  // namespace qunbot

#endif  // QUNBOT_SCHEDULE_CLOCK_SCHEDULE_H_
