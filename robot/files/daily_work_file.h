// The operator's daily work kept in `日常工作.ini` of the run folder, a file of its own beside
// 配置.ini (which earlier versions keep reading unchanged): the clock-time schedules, the daily
// backup's settings and the moment the robot last stopped (so schedules missed meanwhile can be
// said at the next start).
//
//   [定时发送]                 [备份]               [运行]
//   数量=1                     时间=04:00           上次停止=1714700000
//   1编号=1                    保留天数=30
//   1日期="工作日"
//   1时间="20:00"
//   1群数=1
//   1群1="测试群"
//   1图片="活动"
//   1文字="今晚活动\r\n准时开始"
//   1开=1
//
// An INI file in code page 936 like 配置.ini (robot/files/profile_file.h); texts are quoted with
// the settings' escapes, so every character and line break comes back. A schedule whose days or
// time do not read (an operator's edit) is left out and named in `notes`.
//
// Threads: whichever thread owns the file; no locks (the robot serializes its saves). A missing
// file gives the defaults; SaveDailyWorkFile writes the file whole or not at all
// (robot/files/durable_file.h) and returns "" when saved, else why not.
#ifndef QUNBOT_ROBOT_FILES_DAILY_WORK_FILE_H_
#define QUNBOT_ROBOT_FILES_DAILY_WORK_FILE_H_

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "schedule/clock_schedule.h"

namespace qunbot {

struct BackupSettings {
  std::string time = "04:00";  // "HH:MM", local time
  int keepDays = 30;           // copies older than this many days are removed; 0: keep all
  bool operator==(const BackupSettings&) const = default;
};

struct DailyWork {
  std::vector<ClockSchedule> schedules;
  BackupSettings backup;
  std::time_t lastStop = 0;  // 0: unknown
};

std::filesystem::path DailyWorkFilePath(const std::filesystem::path& runDir);
DailyWork LoadDailyWorkFile(const std::filesystem::path& runDir, std::vector<std::string>* notes);
std::string SaveDailyWorkFile(const std::filesystem::path& runDir, const DailyWork& work);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_FILES_DAILY_WORK_FILE_H_
