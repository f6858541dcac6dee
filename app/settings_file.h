// The operator's settings in `配置.ini` of the run folder: loaded into the window's controls when
// the window is created, saved from them when it closes.
//
// One section per setting whose single key has the section's name; check boxes as "真" / "假"
// (anything but "假" loads as checked, so a missing file checks every box), texts as they are
// (a missing key empties the control), the keyword list `编辑框2` with every line break stored as
// "----" after its line.
//
// Multi-line texts: a profile value cannot hold a line break, so the key keeps the text's first
// line (what any reader of the plain layout sees) and the key "<name>_全文" of the same section
// keeps the whole text, quoted, with "\\", "\r" and "\n" written as two-character escapes. The
// whole text is used only while its first line still reads back as the plain key's value; files
// without that key (all files of earlier runs) load exactly as before.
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
// The "_全文" value of a text and back (exact for every text of at most the value limit).
std::string EncodeWholeText(const std::string& text);
std::string DecodeWholeText(const std::string& value);

}  // namespace qunbot

#endif  // QUNBOT_APP_SETTINGS_FILE_H_
