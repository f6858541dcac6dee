// The operator's settings in `配置.ini` of the run folder: loaded when the robot starts, saved when
// it closes (robot/state/setting.h names each setting, its key and its kind).
//
// One section per setting whose single key has the section's name; check boxes as "真" / "假",
// texts as they are, the keyword list `编辑框2` with every line break stored as "----" after its
// line. A missing file, or a missing key, leaves the control as the form made it: its initial
// text, and every check box unticked, so that a first start removes nobody until the operator
// turns a rule on. A check box whose value is neither "真" nor "假" (a hand-edited file, or a line
// break the file's editor wrote differently) keeps the value it had too, and a note says so: a
// removal rule is never switched on by a value that does not say so.
//
// The file is code page 936 (robot/files/profile_file.h): in a plain key a character the code page
// lacks (Korean, emoji, characters beyond the BMP…) is written as "?", as every earlier version
// wrote it. A file in another form (UTF-8, a byte-order mark, LF or CR line ends) is read as it was
// meant, with a note naming the form; the next save writes it in code page 936 with CR LF.
//
// Whole values: a profile value cannot hold a line break, earlier versions read back at most 10,239
// bytes of it (this one reads it whole) and it holds only code page 936, so the plain key keeps
// what any reader of the plain layout sees (a text's first line, the whole keyword list as before)
// and, for a text with line breaks, a value longer than that or a character the code page lacks,
// the keys "<name>_全文", "<name>_全文2", … of
// the same section keep the whole text in quoted pieces of at most 10,000 bytes, with "\\", "\r"
// and "\n" written as two-character escapes and a character the code page lacks as "\u{hex}"
// (its code point). The whole text is used only while the plain key still reads back as it would
// for that text; files without these keys (all files of earlier runs) load exactly as before.
//
// A group's own values (robot/state/setting.h) sit in sections that earlier versions never read
// and keep as they are: "各群设置" holds their number, and "各群设置1", "各群设置2", … each
// hold one group's name (quoted with the escapes below) under "群名称" and its own values under
// the settings' keys, in the same stored forms as the common ones (a whole text beside its plain
// key where needed):
//
//   [各群设置]          [各群设置1]
//   数量=1              群名称="测试群"
//                       字数=50
//                       选择框3=假
//
// A group without own values has no section; saving writes these sections afresh.
//
// Threads: any; no locks (the caller owns the Settings it passes; the robot's saves all go through
// its one writer, robot/files/settings_writer.h). Failures: an unreadable file loads as missing,
// with a note; a save that fails says why and leaves the old file exactly as it was.
#ifndef QUNBOT_ROBOT_FILES_SETTINGS_FILE_H_
#define QUNBOT_ROBOT_FILES_SETTINGS_FILE_H_

#include <filesystem>
#include <string>
#include <vector>

#include "robot/state/served_lists.h"
#include "robot/state/setting.h"

namespace qunbot {

class ProfileFile;

std::filesystem::path SettingsPath(const std::filesystem::path& runDir);

// What 配置.ini keeps: the settings and the served groups and admins (served_lists_file.h).
struct SettingsContent {
  Settings settings;
  ServedLists lists;
  bool operator==(const SettingsContent&) const = default;
};

// Each saved setting whose key the file holds takes the stored value; the others keep theirs.
// The groups' own values in the file are added to those `settings` holds; saving writes every
// group's own values that `settings` holds (and no others). `notes` (may be null) gets a line
// (local text, no line end) for each value that does not read as its kind.
void LoadSettings(const ProfileFile& file, Settings& settings,
                  std::vector<std::string>* notes = nullptr);
void SaveSettings(ProfileFile& file, const Settings& settings);
// Reads 配置.ini over `settings` (the values a missing key leaves); `notes` gets a line for what
// the operator should know: a file that cannot be read, a file not in code page 936 with CR LF
// (its form), values that do not read as their kind.
SettingsContent LoadSettingsFile(const std::filesystem::path& runDir, Settings settings,
                                 std::vector<std::string>* notes = nullptr);
// Writes the settings and the lists into 配置.ini (its other lines kept), whole or not at all:
// "" when saved, else why not. A file that exists but cannot be read is not replaced.
std::string SaveSettingsFile(const std::filesystem::path& runDir, const SettingsContent& content);

// The keyword list's stored form and back.
std::string EncodeKeywords(const std::string& text);
std::string DecodeKeywords(const std::string& value);
// A text quoted with its escapes, as one "_全文" piece holds it, and back.
std::string EncodeWholeText(const std::string& text);
std::string DecodeWholeText(const std::string& value);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_FILES_SETTINGS_FILE_H_
