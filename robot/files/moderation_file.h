// The blacklist and the warnings' counts in `黑名单与警告.ini` of the run folder, saved whenever
// they change, so that a restart (or a crash) loses neither.
//
//   [黑名单]                    [警告记录]
//   数量=1                      数量=1
//   1群="测试群"                1群="测试群"
//   1名="甲"                    1名="乙"
//   1昵称="阿甲"                1时间=1714700000,1714703600
//   1原因="关键字：招代理"
//   1时间="2024年5月3日15时4分5秒"
//
// An INI file in code page 936 like 配置.ini (robot/files/profile_file.h); names are quoted with
// the settings' escapes, so every character comes back. Times of offences are seconds since the
// epoch. Entries without a group or a name are not kept.
//
// Threads: whichever thread owns the file; no locks (the robot serializes its saves). A missing or
// unreadable file gives empty lists; SaveModerationFile writes the file whole or not at all
// (robot/files/durable_file.h) and returns "" when saved, else why not.
#ifndef QUNBOT_ROBOT_FILES_MODERATION_FILE_H_
#define QUNBOT_ROBOT_FILES_MODERATION_FILE_H_

#include <filesystem>
#include <vector>

#include "robot/moderation/warning_book.h"
#include "robot/state/robot_state.h"

namespace qunbot {

struct ModerationLists {
  std::vector<BlacklistRow> blacklist;  // ids and ticks are not kept
  std::vector<WarningEntry> warnings;
};

std::filesystem::path ModerationFilePath(const std::filesystem::path& runDir);
ModerationLists LoadModerationFile(const std::filesystem::path& runDir);
std::string SaveModerationFile(const std::filesystem::path& runDir, const ModerationLists& lists);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_FILES_MODERATION_FILE_H_
