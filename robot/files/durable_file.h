// Files that are whole or absent: how the robot writes the files of its run folder.
//
// WriteFileWhole writes the bytes under a temporary name of its own in the target's folder (the
// target's name, a random part and ".qbtmp"), flushes them to the disk, renames the file over the
// target and flushes the folder. After a crash, a kill or a full disk the target therefore holds
// its old content or the new one, never a part of either, and a failure leaves it exactly as it
// was (the temporary file is removed). The target is never truncated in place.
//
// CopyFileWhole does the same with the bytes of another file, and lets `check` look at the
// finished copy under its temporary name before it gets its final name: a copy the check refuses
// is removed, so no partial or unusable copy is ever found under a final name.
//
// AppendLines appends whole lines (the bytes end in "\n") and flushes them to the disk: a write
// cut short (a full disk) is cut off the file again, so the file holds the lines whole or not at
// all; a file that ends inside a line (a power cut during an earlier write) gets a line break
// first.
//
// RemoveLeftoverTemps removes the temporary files that a killed program left in a folder.
//
// Threads: any; no locks (the caller keeps two writers of one file apart; the temporary names
// never collide). Failures come back as the system's reason (text, "" for success).
#ifndef QUNBOT_ROBOT_FILES_DURABLE_FILE_H_
#define QUNBOT_ROBOT_FILES_DURABLE_FILE_H_

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace qunbot {

std::string WriteFileWhole(const std::filesystem::path& target, std::string_view bytes);
// `check` gets the copy's temporary path and returns "" to keep it, or why it is unusable.
using CopyCheck = std::function<std::string(const std::filesystem::path& copy)>;
std::string CopyFileWhole(const std::filesystem::path& source, const std::filesystem::path& target,
                          const CopyCheck& check = {});
std::string AppendLines(const std::filesystem::path& file, std::string_view lines);
// The number of temporary files removed.
int RemoveLeftoverTemps(const std::filesystem::path& folder);
// True for a name that WriteFileWhole or CopyFileWhole gives its temporary files.
bool IsTempName(const std::filesystem::path& file);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_FILES_DURABLE_FILE_H_
