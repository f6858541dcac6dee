/*
 * Keeps the DailyWork read from 日常工作.ini, with two ScheduleClocks, all behind mutex_. Every edit
 * copies work_ into `next` and changes the copy. SaveLocked writes the copy and adopts it only
 * when the write succeeds, so a failed save leaves the old state. Load must come first, because it
 * sets where both clocks start. OnMinute and BackupDue each advance their clock by one tick and
 * turn the ids it reports back into schedules or log lines. SaveStop records the stop moment that
 * the next Load starts from.
 */
#include "robot/daily/daily_work_keeper.h"

#include <algorithm>

#include "net/local_clock.h"
#include "robot/daily/scheduled_send.h"
#include "schedule/date_time_format.h"

namespace qunbot {
namespace {

// The schedule with its days and time in the form kept; "" or why not.
std::string Normalized(ClockSchedule* schedule) {
  // Days and time are rewritten in place to their normal form, and the first reason found stops
  // the check; only the reason and the rewritten texts are kept.
  int weekdays = 0, minute = 0;
  std::string why = ParseScheduleDays(schedule->days, &weekdays, &schedule->days);
  if (why.empty()) why = ParseScheduleTime(schedule->time, &minute, &schedule->time);
  return why;
}

}  // namespace

std::vector<std::string> DailyWorkKeeper::Load(std::time_t now) {
  std::vector<std::string> notes;
  DailyWork work = LoadDailyWorkFile(runDir_, &notes);
  std::lock_guard<std::mutex> lock(mutex_);
  work_ = std::move(work);
  // A stop moment of 0, or one not before now (the clock moved back), is ignored. The schedule
  // clock then starts 60 s before now.
  const bool knownStop = work_.lastStop > 0 && work_.lastStop < now;
  schedules_.StartFrom(knownStop ? work_.lastStop : now - 60);
  // The backup clock always starts 60 s before now, never from the last stop.
  backupClock_.StartFrom(now - 60);
  return notes;
}

std::vector<ClockSchedule> DailyWorkKeeper::Schedules() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return work_.schedules;
}

// On failure work_ is left as it was.
std::string DailyWorkKeeper::SaveLocked(const DailyWork& next) {
  const std::string why = SaveDailyWorkFile(runDir_, next);
  if (!why.empty()) return "日常工作.ini 未能保存（" + why + "），未修改";
  work_ = next;
  return "";
}

std::string DailyWorkKeeper::AddSchedule(ClockSchedule schedule, int* id) {
  // Normalizing touches only the local copy, so it runs before the lock is taken.
  if (std::string why = Normalized(&schedule); !why.empty()) return why;
  std::lock_guard<std::mutex> lock(mutex_);
  DailyWork next = work_;
  // The new id is one above the largest kept. For example, with ids 2 and 5 the new one is 6;
  // after deleting 5, the next new one gets 3.
  int largest = 0;
  for (const ClockSchedule& s : next.schedules) largest = std::max(largest, s.id);
  schedule.id = largest + 1;
  next.schedules.push_back(schedule);
  const std::string why = SaveLocked(next);
  // `*id` is set only when the save succeeded.
  if (why.empty() && id != nullptr) *id = schedule.id;
  return why;
}

std::string DailyWorkKeeper::ChangeSchedule(ClockSchedule schedule) {
  if (std::string why = Normalized(&schedule); !why.empty()) return why;
  std::lock_guard<std::mutex> lock(mutex_);
  DailyWork next = work_;
  for (ClockSchedule& s : next.schedules) {
    if (s.id != schedule.id) continue;
    // The whole entry is replaced. The loop returns at the first match, so an id not found reaches
    // the reason below.
    s = schedule;
    return SaveLocked(next);
  }
  return "没有这条定时发送";
}

std::string DailyWorkKeeper::DeleteSchedule(int id) {
  std::lock_guard<std::mutex> lock(mutex_);
  DailyWork next = work_;
  // erase_if returns how many were removed, so 0 means no schedule had this id.
  if (std::erase_if(next.schedules, [&](const ClockSchedule& s) { return s.id == id; }) == 0)
    return "没有这条定时发送";
  return SaveLocked(next);
}

BackupSettings DailyWorkKeeper::Backup() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return work_.backup;
}

std::string DailyWorkKeeper::SetBackup(BackupSettings backup) {
  int minute = 0;
  if (std::string why = ParseScheduleTime(backup.time, &minute, &backup.time); !why.empty())
    return why;
  // keepDays 0 is allowed and means every copy is kept.
  if (backup.keepDays < 0) return "保留天数不能是负数";
  std::lock_guard<std::mutex> lock(mutex_);
  DailyWork next = work_;
  next.backup = backup;
  return SaveLocked(next);
}

DailyWorkKeeper::Turn DailyWorkKeeper::OnMinute(std::time_t now) {
  std::lock_guard<std::mutex> lock(mutex_);
  const ScheduleTurn turn = schedules_.Tick(work_.schedules, now);
  Turn result;
  const auto find = [&](int id) {
    return std::find_if(work_.schedules.begin(), work_.schedules.end(),
                        [&](const ClockSchedule& s) { return s.id == id; });
  };
  // Ids that Tick reports but that no kept schedule has are dropped.
  for (int id : turn.due) {
    if (auto it = find(id); it != work_.schedules.end()) result.due.push_back(*it);
  }
  for (const ScheduleTurn::Missed& missed : turn.missed) {
    auto it = find(missed.id);
    if (it == work_.schedules.end()) continue;
    std::tm local{};
    // The missed minute is a time_t, turned into local time for the stamp.
    ToLocalTime(missed.minute, &local);
    result.missed.push_back(ScheduleLabel(*it) + " 在 " + DateTimeStamp(local) +
                            " 时程序未运行或未计时，已错过，不补发");
  }
  return result;
}

bool DailyWorkKeeper::BackupDue(std::time_t now) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The backup is checked as a one-entry schedule that runs every day at the backup time. A due
  // minute and a missed minute both count, so one missed time still gives one backup.
  const ClockSchedule daily{.id = 1, .days = "每天", .time = work_.backup.time};
  const ScheduleTurn turn = backupClock_.Tick({daily}, now);
  return !turn.due.empty() || !turn.missed.empty();
}

std::string DailyWorkKeeper::SaveStop(std::time_t now) {
  std::lock_guard<std::mutex> lock(mutex_);
  DailyWork next = work_;
  // The whole work is saved again with the new stop moment. On failure the reason is returned and
  // lastStop stays as it was.
  next.lastStop = now;
  return SaveLocked(next);
}

}  // namespace qunbot
