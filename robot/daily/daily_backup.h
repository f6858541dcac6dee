// The daily backup while the robot runs: a copy of 数据库.mdb in 数据库备份 (made when missing),
// named as the exit copy is (DateTimeStamp + "数据库.mdb"), then the copies older than
// `keepDays` days removed (0: every copy kept).
//
// The copy is made while the store's lock and the file's shared lock are held, so no write of
// this program or another is caught half-way; it gets its final name only once the engine has
// opened it and counted every table (robot/files/durable_file.h: a full disk leaves no part of a
// copy under a final name). Only after a good copy are older copies removed; a copy's age is read
// from its name, and files of other names are never touched. Every step is logged.
//
// Threads: a worker (it waits for the store's lock). No failure escapes: the result says it.
#ifndef QUNBOT_ROBOT_DAILY_DAILY_BACKUP_H_
#define QUNBOT_ROBOT_DAILY_DAILY_BACKUP_H_

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace qunbot {

class InvitationStore;
class RobotModel;

struct BackupResult {
  std::filesystem::path copy;                  // empty when none was made
  std::string problem;                         // "" when the copy is good
  std::vector<std::filesystem::path> removed;  // older copies removed
};

BackupResult MakeDailyBackup(InvitationStore& store, RobotModel& model,
                             const std::filesystem::path& runDir, std::time_t now, int keepDays);

// The moment a copy's name says it was made (DateTimeStamp + "数据库.mdb"); 0 for other names.
std::time_t BackupMoment(const std::filesystem::path& file);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_DAILY_DAILY_BACKUP_H_
