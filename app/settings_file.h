// The operator's settings in `配置.ini` of the run folder: loaded into the window's controls when
// the window is created, saved from them when it closes.
//
// One section per setting whose single key has the section's name; check boxes as "真" / "假"
// (anything but "假" loads as checked), texts as they are, the keyword list `编辑框2` with every
// line break stored as "----" after its line. A missing file, or a missing key, leaves the control
// as the form made it: its initial text, and every check box unticked, so that a first start
// removes nobody until the operator turns a rule on.
//
// Whole values: a profile value cannot hold a line break and reads back at most 10,239 bytes, so
// the plain key keeps what any reader of the plain layout sees (a text's first line, the whole
// keyword list as before) and, for a text with line breaks or a value longer than that, the keys
// "<name>_全文", "<name>_全文2", … of the same section keep the whole text in quoted pieces of at
// most 10,000 bytes, with "\\", "\r" and "\n" written as two-character escapes. The whole text is
// used only while the plain key still reads back as it would for that text; files without these
// keys (all files of earlier runs) load exactly as before.
//
// Threads: whichever thread may use the port (the window thread in the program). Failures are
// silent: an unreadable file loads as missing, an unwritable one is not saved (false returned).
#ifndef QUNBOT_APP_SETTINGS_FILE_H_
#define QUNBOT_APP_SETTINGS_FILE_H_

#include <filesystem>
#include <string>
#include <vector>

namespace qunbot {

class WindowPort;
class ProfileFile;

enum class SettingKind { kCheckBox, kText, kKeywords };

struct SettingEntry {
  std::string key;      // section and key name (local text)
  std::string control;  // the control's name (local text)
  SettingKind kind;
};

// The settings in load and save order.
const std::vector<SettingEntry>& SettingsTable();

std::filesystem::path SettingsPath(const std::filesystem::path& runDir);

void LoadSettings(const ProfileFile& file, WindowPort& window);
void SaveSettings(ProfileFile& file, WindowPort& window);
void LoadSettingsFile(const std::filesystem::path& runDir, WindowPort& window);
bool SaveSettingsFile(const std::filesystem::path& runDir, WindowPort& window);

// The keyword list's stored form and back.
std::string EncodeKeywords(const std::string& text);
std::string DecodeKeywords(const std::string& value);
// A text quoted with its escapes, as one "_全文" piece holds it, and back.
std::string EncodeWholeText(const std::string& text);
std::string DecodeWholeText(const std::string& value);

}  // namespace qunbot

#endif  // QUNBOT_APP_SETTINGS_FILE_H_
