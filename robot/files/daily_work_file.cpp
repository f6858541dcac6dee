/*
 * Turns DailyWork into 日常工作.ini and back, using three sections: 定时发送, 备份 and 运行. Each schedule is
 * a numbered set of keys (position plus field name), with counts for the schedules and for each
 * schedule's groups. Text values pass through EncodeWholeText and DecodeWholeText. Loading drops a
 * bad entry with a note and keeps the rest. Saving builds a fresh ProfileFile and writes it whole,
 * so keys of removed schedules do not linger.
 */
#include "robot/files/daily_work_file.h"

#include "robot/files/profile_file.h"
#include "robot/files/settings_file.h"
#include "robot/state/setting.h"

namespace qunbot {
namespace {

const std::string kSchedules = "定时发送";
const std::string kBackup = "备份";
const std::string kRun = "运行";

// Clamps a count to 0..most. For example, "20000" with most 10000 gives 10000, and a negative
// value gives 0.
int Count(const std::string& value, int most) {
  const int n = LeadingNumber(value);
  return n < 0 ? 0 : n > most ? most : n;
}

}  // namespace

std::filesystem::path DailyWorkFilePath(const std::filesystem::path& runDir) {
  return runDir / u8"日常工作.ini";
}

DailyWork LoadDailyWorkFile(const std::filesystem::path& runDir, std::vector<std::string>* notes) {
  const ProfileFile file = ProfileFile::Load(DailyWorkFilePath(runDir));
  DailyWork work;
  for (int n = 1, count = Count(file.ReadOr(kSchedules, "数量"), 10000); n <= count; ++n) {
    const std::string at = std::to_string(n);
    ClockSchedule s;
    s.id = LeadingNumber(file.ReadOr(kSchedules, at + "编号"));
    s.days = DecodeWholeText(file.ReadOr(kSchedules, at + "日期"));
    s.time = DecodeWholeText(file.ReadOr(kSchedules, at + "时间"));
    for (int g = 1, groups = Count(file.ReadOr(kSchedules, at + "群数"), 10000); g <= groups; ++g) {
      const std::string name = DecodeWholeText(file.ReadOr(kSchedules, at + "群" + std::to_string(g)));
      // Empty names are skipped, so a schedule can load fewer groups than its 群数.
      if (!name.empty()) s.groups.push_back(name);
    }
    s.picture = DecodeWholeText(file.ReadOr(kSchedules, at + "图片"));
    s.text = DecodeWholeText(file.ReadOr(kSchedules, at + "文字"));
    // Any value other than exactly "0" turns the schedule on.
    s.on = file.ReadOr(kSchedules, at + "开") != "0";
    const std::string why = CheckSchedule(s);
    // An entry whose check fails, or whose id is not positive, is skipped. Its note names the
    // entry's position in the file.
    if (!why.empty() || s.id <= 0) {
      if (notes != nullptr)
        notes->push_back("日常工作.ini 第 " + at + " 条定时发送未载入：" + (why.empty() ? "没有编号" : why));
      continue;
    }
    work.schedules.push_back(std::move(s));
  }
  // When the key is missing, or its time does not parse, work.backup.time keeps its default.
  if (const auto time = file.Read(kBackup, "时间")) {
    int minute = 0;
    std::string normal;
    if (ParseScheduleTime(*time, &minute, &normal).empty()) {
      work.backup.time = normal;
    } else if (notes != nullptr) {
      notes->push_back("日常工作.ini 的备份时间“" + *time + "”不对，用 04:00");
    }
  }
  // keepDays is clamped to 0..100000.
  if (const auto days = file.Read(kBackup, "保留天数")) work.backup.keepDays = Count(*days, 100000);
  work.lastStop = LeadingNumber(file.ReadOr(kRun, "上次停止"));
  return work;
}

std::string SaveDailyWorkFile(const std::filesystem::path& runDir, const DailyWork& work) {
  ProfileFile file;
  // Entries are renumbered 1..n by position, while 编号 keeps each schedule's id.
  file.Write(kSchedules, "数量", std::to_string(work.schedules.size()));
  int n = 0;
  for (const ClockSchedule& s : work.schedules) {
    const std::string at = std::to_string(++n);
    file.Write(kSchedules, at + "编号", std::to_string(s.id));
    file.Write(kSchedules, at + "日期", EncodeWholeText(s.days));
    file.Write(kSchedules, at + "时间", EncodeWholeText(s.time));
    file.Write(kSchedules, at + "群数", std::to_string(s.groups.size()));
    int g = 0;
    for (const std::string& group : s.groups)
      file.Write(kSchedules, at + "群" + std::to_string(++g), EncodeWholeText(group));
    file.Write(kSchedules, at + "图片", EncodeWholeText(s.picture));
    file.Write(kSchedules, at + "文字", EncodeWholeText(s.text));
    file.Write(kSchedules, at + "开", s.on ? "1" : "0");
  }
  // The backup time is written without EncodeWholeText, matching the plain Read in the load.
  file.Write(kBackup, "时间", work.backup.time);
  file.Write(kBackup, "保留天数", std::to_string(work.backup.keepDays));
  // lastStop is written only when positive; otherwise the load reads a missing key.
  if (work.lastStop > 0) file.Write(kRun, "上次停止", std::to_string(work.lastStop));
  // An empty result means saved, which DailyWorkKeeper::SaveLocked relies on.
  return file.Save(DailyWorkFilePath(runDir));
}

}  // namespace qunbot
