// DailyWorkKeeper: the clock-time schedules and the daily backup's settings as the operator edits
// them, kept in 日常工作.ini (robot/files/daily_work_file.h), and the two schedule clocks that the
// minute tick asks what falls due.
//
// Every change is checked first (a bad day or time: its reason, nothing changed) and then saved
// at once, whole or not at all: a change the file did not take is undone and the reason returned,
// so what the views show is what the file holds.
//
// Threads: any; one mutex guards the lists, the clocks and the saves (the file is small).
#ifndef QUNBOT_ROBOT_DAILY_DAILY_WORK_KEEPER_H_
#define QUNBOT_ROBOT_DAILY_DAILY_WORK_KEEPER_H_

#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "robot/files/daily_work_file.h"
#include "schedule/clock_schedule.h"

namespace qunbot {

class DailyWorkKeeper {
 public:
  explicit DailyWorkKeeper(std::filesystem::path runDir) : runDir_(std::move(runDir)) {}

  // Reads 日常工作.ini; the schedule clock starts from the last stop it names (so the schedules
  // missed while the robot was stopped are said at the first tick), else from `now`. Returns the
  // notes for the log.
  std::vector<std::string> Load(std::time_t now);

  std::vector<ClockSchedule> Schedules() const;
  // Adds (`schedule.id` ignored; `*id` gets the new one), changes (by id) or deletes a schedule.
  // "" when done and saved; else why not, nothing changed.
  std::string AddSchedule(ClockSchedule schedule, int* id = nullptr);
  std::string ChangeSchedule(ClockSchedule schedule);
  std::string DeleteSchedule(int id);

  BackupSettings Backup() const;
  std::string SetBackup(BackupSettings backup);

  // The minute tick: the schedules due now, and (as log lines) those missed since the last tick.
  struct Turn {
    std::vector<ClockSchedule> due;
    std::vector<std::string> missed;  // one log line each (without the time stamp)
  };
  Turn OnMinute(std::time_t now);
  // True once per day at the backup's time (or at the first tick after it was missed).
  bool BackupDue(std::time_t now);
  // Keeps the moment of stopping in the file (for the missed schedules of the next start).
  std::string SaveStop(std::time_t now);

 private:
  // Requires mutex_: saves `next`; on success it becomes the kept state. "" or why not.
  std::string SaveLocked(const DailyWork& next);

  const std::filesystem::path runDir_;
  mutable std::mutex mutex_;
  DailyWork work_;               // guarded by mutex_
  ScheduleClock schedules_;      // guarded by mutex_
  ScheduleClock backupClock_;    // guarded by mutex_
};

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_DAILY_DAILY_WORK_KEEPER_H_
