/*
 * Makes one dated copy of the database in the run folder's 数据库备份 and then prunes the old copies.
 * The folder is made when missing. The copy's name is DateTimeStamp of the local time plus
 * "数据库.mdb". The copy is made inside the store's WithFileHeld by CopyFileWhole, which checks it
 * with CheckDatabaseFile. Any problem is logged, shown in a balloon and returned, and then nothing
 * is removed. After a good copy, RemoveOldCopies runs and the remaining copies are counted. File
 * names cross between the path's UTF-8 and the local encoding through LocalName and LocalPath, so
 * log text and name parsing use the local form.
 */
#include "robot/daily/daily_backup.h"

#include <cstdio>

#include "net/local_clock.h"
#include "net/local_text_codec.h"
#include "robot/files/durable_file.h"
#include "robot/state/robot_model.h"
#include "schedule/date_time_format.h"
#include "storage/invitation_store.h"

namespace qunbot {
namespace {

namespace fs = std::filesystem;

// Gives the file name in the local encoding, the form the log lines and BackupMoment's pattern
// use.
std::string LocalName(const fs::path& file) {
  const std::u8string name = file.filename().u8string();
  return Utf8ToLocal(std::string(name.begin(), name.end()));
}

// The inverse of LocalName: a local-encoding name becomes a UTF-8 path under `dir`.
fs::path LocalPath(const fs::path& dir, const std::string& localName) {
  const std::string utf8 = LocalToUtf8(localName);
  return dir / fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// Removes the copies in `folder` older than `keepDays` days (none when 0), never `newest`; each
// removal (or failure to remove) is logged.
void RemoveOldCopies(RobotModel& model, const fs::path& folder, const fs::path& newest,
                     std::time_t now, int keepDays, std::vector<fs::path>* removed) {
  if (keepDays <= 0) return;
  std::error_code error;
  // For example, keepDays 7 gives oldest = now − 604,800 s. A copy made exactly at `oldest` is
  // kept, because the test below is strict.
  const std::time_t oldest = now - std::time_t{keepDays} * 86400;
  // The doomed files are collected first and removed afterwards, so the folder does not change
  // while it is being iterated.
  std::vector<fs::path> doomed;
  // When the folder cannot be opened, the error_code form yields an empty range, so nothing is
  // removed.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const std::time_t made = BackupMoment(entry.path());
    // A result of 0 means the name is not a copy's name, so files of other names are never
    // touched.
    if (made != 0 && made < oldest && entry.path() != newest) doomed.push_back(entry.path());
  }
  for (const fs::path& file : doomed) {
    std::error_code removeError;
    if (fs::remove(file, removeError)) {
      removed->push_back(file);
      model.Log("删除 " + std::to_string(keepDays) + " 天前的备份：数据库备份/" + LocalName(file) + "\r\n");
    } else {
      model.Log("无法删除旧备份 数据库备份/" + LocalName(file) + "：" + removeError.message() + "\r\n");
    }
  }
}

}  // namespace

// The name is read in the local encoding so that it matches the pattern's literal text. All seven
// fields must convert, and the remainder must be exactly "数据库.mdb". Any other name, or a moment
// that mktime rejects (a negative value), gives 0.
std::time_t BackupMoment(const fs::path& file) {
  const std::string name = LocalName(file);
  std::tm t{};
  char tail[64] = {};
  if (std::sscanf(name.c_str(), "%4d年%2d月%2d日 %2d时%2d分%2d秒%63s", &t.tm_year, &t.tm_mon,
                  &t.tm_mday, &t.tm_hour, &t.tm_min, &t.tm_sec, tail) != 7 ||
      std::string(tail) != "数据库.mdb") {
    return 0;
  }
  // struct tm counts years from 1900 and months from 0. isdst −1 lets mktime decide daylight
  // saving itself.
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  t.tm_isdst = -1;
  const std::time_t moment = std::mktime(&t);
  return moment < 0 ? 0 : moment;
}

BackupResult MakeDailyBackup(InvitationStore& store, RobotModel& model, const fs::path& runDir,
                             std::time_t now, int keepDays) {
  BackupResult result;
  const fs::path folder = runDir / fs::path(u8"数据库备份");
  std::error_code error;
  // is_directory also gives false when the query fails. Creation is then tried, and its failure
  // ends the backup before any copy is made.
  if (!fs::is_directory(folder, error)) {
    if (!fs::create_directories(folder, error)) {
      result.problem = "无法建立文件夹 数据库备份（" + error.message() + "）";
      model.Log("每日备份未完成：" + result.problem + "\r\n");
      return result;
    }
    model.Log("已建立文件夹 数据库备份\r\n");
  }
  std::tm local{};
  ToLocalTime(now, &local);
  const std::string name = DateTimeStamp(local) + "数据库.mdb";
  const fs::path target = LocalPath(folder, name);
  // The copy runs only while the store holds the file. `held` false with no problem recorded means
  // the callback never ran. A failure from CopyFileWhole keeps its own reason.
  const bool held = store.WithFileHeld([&](const fs::path& database) {
    result.problem = CopyFileWhole(database, target, InvitationStore::CheckDatabaseFile);
  });
  if (!held && result.problem.empty()) result.problem = "数据库未打开或被其他程序占用";
  // On any problem, this returns before RemoveOldCopies, so the old copies survive a failed day.
  if (!result.problem.empty()) {
    model.Log("每日备份未完成（数据库备份/" + name + "）：" + result.problem + "，旧的备份都保留\r\n");
    model.Balloon("每日备份", "每日备份未完成：" + result.problem, 2);
    return result;
  }
  result.copy = target;
  model.Log("每日备份完成：数据库备份/" + name + "\r\n");
  RemoveOldCopies(model, folder, target, now, keepDays, &result.removed);
  // Only names that BackupMoment accepts are counted, and the new copy is among them.
  int kept = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
    kept += BackupMoment(entry.path()) != 0 ? 1 : 0;
  model.Log("每日备份：数据库备份 里现有 " + std::to_string(kept) + " 份，这次删除 " +
            std::to_string(result.removed.size()) + " 份\r\n");
  return result;
}

}  // namespace qunbot
