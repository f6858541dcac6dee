/*
 * Reads and writes the window's settings through a profile file, with one table giving each
 * setting's key, control and kind. Check boxes map to "真" and "假". Texts and the keyword list keep
 * a plain key and, when needed, a run of quoted, escaped "_全文" pieces. On load the pieces win only
 * while the plain key still matches them. On save the plain key is always rewritten and pieces
 * that are no longer needed are removed.
 */
#include "app/settings_file.h"

#include <optional>

#include "app/profile_file.h"
#include "net/text_helpers.h"
#include "robot/window_port.h"

namespace qunbot {
namespace {

const std::string kLineBreak = "\r\n";
const std::string kSeparator = "----";

// The keys, control names and check values are compared in local text, the form the profile and
// the window port use here.
std::string L(const char* utf8) { return Utf8ToLocal(utf8); }

// The order of these rows is the order of loading and saving.
std::vector<SettingEntry> MakeTable() {
  const struct {
    const char* key;
    const char* control;
    SettingKind kind;
  } rows[] = {
      {"选择框3", "选择框_关键字踢人", SettingKind::kCheckBox}, {"选择框4", "选择框_好友", SettingKind::kCheckBox},
      {"选择框5", "选择框_人数", SettingKind::kCheckBox},       {"选择框6", "选择框_定时", SettingKind::kCheckBox},
      {"选择框9", "选择框_图片踢人", SettingKind::kCheckBox},   {"选择框10", "选择框_双踢", SettingKind::kCheckBox},
      {"选择框11", "选择框_链接踢人", SettingKind::kCheckBox},  {"选择框12", "选择框_口令踢人", SettingKind::kCheckBox},
      {"选择框13", "选择框_禁止", SettingKind::kCheckBox},      {"选择框14", "选择框_踢人", SettingKind::kCheckBox},
      {"选择框15", "选择框_二维码踢人", SettingKind::kCheckBox}, {"选择框16", "选择框_新人", SettingKind::kCheckBox},
      {"好友图片", "编辑框_好友图片", SettingKind::kText},      {"好友文字", "编辑框_好友文字", SettingKind::kText},
      {"定时图片", "编辑框_定时图片", SettingKind::kText},      {"定时文字", "编辑框_定时文字", SettingKind::kText},
      {"定时", "编辑框_定时", SettingKind::kText},              {"人数", "编辑框_人数", SettingKind::kText},
      {"人数图片", "编辑框_人数图片", SettingKind::kText},      {"人数文字", "编辑框_人数文字", SettingKind::kText},
      {"新人图片", "编辑框_新人图片", SettingKind::kText},      {"新人文字", "编辑框_新人文字", SettingKind::kText},
      {"群成员", "编辑框_群成员", SettingKind::kText},          {"字数", "编辑框_字数", SettingKind::kText},
      {"违规", "编辑框_违规", SettingKind::kText},              {"关键字", "编辑框2", SettingKind::kKeywords},
  };
  std::vector<SettingEntry> table;
  for (const auto& row : rows) table.push_back({L(row.key), L(row.control), row.kind});
  return table;
}

// A byte in 0x81..0xFE starts a two-byte character. Its next byte is copied without a look, so a
// second byte that equals '\\' or '\r' is never escaped or decoded.
bool IsLeadByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 0x81 && b <= 0xFE;
}

// The keys that hold a whole value: "<key>_全文", then "<key>_全文2", "<key>_全文3", …
std::string WholeTextKey(const std::string& key, int piece) {
  // For example, key "定时" with piece 1 gives "定时_全文", and piece 3 gives "定时_全文3".
  return key + L("_全文") + (piece == 1 ? std::string() : std::to_string(piece));
}

// A piece of a whole value stays well inside the profile's 10,239-byte read buffer.
constexpr size_t kPieceBytes = 10000;

std::string FirstLine(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so replaced text is never searched again; "a----b"
  // with "----" to "\r\n" gives "a\r\nb".
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The escaped form of a text (without the enclosing quotes): "\\", "\r" and "\n" for a
// backslash, CR and LF; double-byte characters untouched.
std::string Escape(const std::string& text) {
  std::string value;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (IsLeadByte(c) && i + 1 < text.size()) {
      value += c;
      value += text[++i];
    } else if (c == '\\') {
      value += "\\\\";
    } else if (c == '\r') {
      value += "\\r";
    } else if (c == '\n') {
      value += "\\n";
    } else {
      value += c;
    }
  }
  return value;
}

// Removes the whole-value keys from piece `firstPiece` on.
void RemoveWholeFrom(ProfileFile& file, const std::string& key, int firstPiece) {
  // Stops at the first piece that is missing, so removal runs only up to a gap.
  for (int piece = firstPiece; file.Read(key, WholeTextKey(key, piece)); ++piece) {
    file.Remove(key, WholeTextKey(key, piece));
  }
}

// The whole value kept beside the plain key, nullopt when there is none.
std::optional<std::string> ReadWhole(const ProfileFile& file, const std::string& key) {
  std::string value;
  int piece = 1;
  // Pieces are joined in order up to the first missing one. `piece` is still 1 after the loop only
  // when "<key>_全文" itself is absent.
  for (auto part = file.Read(key, WholeTextKey(key, piece)); part; part = file.Read(key, WholeTextKey(key, ++piece))) {
    value += *part;
  }
  if (piece == 1) return std::nullopt;
  return DecodeWholeText(value);
}

// The whole value written in pieces that never split a character or an escape, each quoted.
void WriteWhole(ProfileFile& file, const std::string& key, const std::string& text) {
  const std::string escaped = Escape(text);
  int piece = 0;
  // The `piece == 0` test makes an empty text still write one piece, "\"\"".
  for (size_t start = 0; start < escaped.size() || piece == 0;) {
    size_t end = start;
    while (end < escaped.size() && end - start < kPieceBytes) {
      // A lead byte or a backslash takes its next byte along, so a piece never splits a pair. A
      // piece can therefore reach 10,001 bytes: at 9,999 bytes a lead byte adds 2.
      end += (IsLeadByte(escaped[end]) || escaped[end] == '\\') && end + 1 < escaped.size() ? 2 : 1;
    }
    file.Write(key, WholeTextKey(key, ++piece), "\"" + escaped.substr(start, end - start) + "\"");
    start = end;
  }
  // Removes the pieces a longer earlier value left behind; a text that needed three pieces and now
  // needs one loses "_全文2" and "_全文3".
  RemoveWholeFrom(file, key, piece + 1);
}

// Does the whole text need its own keys beside the plain one? Line breaks and values longer than
// the profile's read buffer do.
bool NeedsWhole(const std::string& text) {
  return text.find_first_of("\r\n") != std::string::npos || text.size() > ProfileFile::kMaxValueBytes;
}

std::optional<std::string> LoadText(const ProfileFile& file, const std::string& key) {
  const auto plain = file.Read(key, key);
  if (!plain) return std::nullopt;
  const auto whole = ReadWhole(file, key);
  // When the plain key no longer equals ProfileFile::ReadBack of the joined pieces, for example
  // after the plain key was edited by hand, the plain value is used and the pieces are ignored.
  return whole && ProfileFile::ReadBack(*whole) == *plain ? *whole : *plain;
}

void SaveText(ProfileFile& file, const std::string& key, const std::string& text) {
  // The plain key always gets the first line, so a reader that knows only the plain key still
  // finds a value.
  file.Write(key, key, FirstLine(text));
  if (NeedsWhole(text)) {
    WriteWhole(file, key, text);
  } else {
    // A short single-line text removes every piece, so a stale longer text cannot win at the next
    // load.
    RemoveWholeFrom(file, key, 1);
  }
}

std::optional<std::string> LoadKeywords(const ProfileFile& file, const std::string& key) {
  const auto plain = file.Read(key, key);
  if (!plain) return std::nullopt;
  const auto whole = ReadWhole(file, key);
  // The pieces hold the unencoded list, so the check encodes them before comparing. Without
  // pieces, the stored "----" separators turn back into CR LF.
  return whole && ProfileFile::ReadBack(EncodeKeywords(*whole)) == *plain ? *whole : DecodeKeywords(*plain);
}

void SaveKeywords(ProfileFile& file, const std::string& key, const std::string& text) {
  const std::string value = EncodeKeywords(text);
  file.Write(key, key, value);
  // An encoded list has no CR LF left, so only its length decides whether pieces are written.
  if (value.size() > ProfileFile::kMaxValueBytes) {
    WriteWhole(file, key, text);
  } else {
    RemoveWholeFrom(file, key, 1);
  }
}

}  // namespace

const std::vector<SettingEntry>& SettingsTable() {
  // Built once, at the first call; a function-local static is initialized only once even across
  // threads.
  static const std::vector<SettingEntry> table = MakeTable();
  return table;
}

std::filesystem::path SettingsPath(const std::filesystem::path& runDir) { return runDir / u8"配置.ini"; }

std::string EncodeKeywords(const std::string& text) {
  // A text without any CR LF is stored unchanged, lone LFs included. Otherwise each line gets
  // "----" after it: "a\r\nb" gives "a----b----", and "a\r\n" gives "a----".
  if (text.find(kLineBreak) == std::string::npos) return text;
  std::string value;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(kLineBreak, start);
    if (end == std::string::npos) end = text.size();
    value += text.substr(start, end - start) + kSeparator;
    start = end + kLineBreak.size();
  }
  return value;
}

std::string DecodeKeywords(const std::string& value) { return ReplaceAll(value, kSeparator, kLineBreak); }

std::string EncodeWholeText(const std::string& text) { return "\"" + Escape(text) + "\""; }

// A backslash followed by 'r' or 'n' gives CR or LF, and followed by any other byte gives that
// byte, so "\\\\" becomes one backslash. A lone final backslash is dropped, and double quotes stay
// as they are.
std::string DecodeWholeText(const std::string& value) {
  std::string text;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (IsLeadByte(c) && i + 1 < value.size()) {
      text += c;
      text += value[++i];
    } else if (c == '\\' && i + 1 < value.size()) {
      const char next = value[++i];
      text += next == 'r' ? '\r' : next == 'n' ? '\n' : next;
    } else if (c != '\\') {
      text += c;
    }
  }
  return text;
}

void LoadSettings(const ProfileFile& file, WindowPort& window) {
  // An empty value is not "假", so it loads as checked.
  const std::string no = L("假");
  for (const SettingEntry& entry : SettingsTable()) {
    // A key that is not there leaves the control as the form made it.
    switch (entry.kind) {
      case SettingKind::kCheckBox:
        if (const auto value = file.Read(entry.key, entry.key)) window.SetChecked(entry.control, *value != no);
        break;
      case SettingKind::kText:
        if (const auto text = LoadText(file, entry.key)) window.SetControlText(entry.control, *text);
        break;
      case SettingKind::kKeywords:
        if (const auto text = LoadKeywords(file, entry.key)) window.SetControlText(entry.control, *text);
        break;
    }
  }
}

void SaveSettings(ProfileFile& file, WindowPort& window) {
  const std::string keywordsKey = L("关键字");
  // The keyword key is written empty first; SaveKeywords overwrites it inside the loop.
  file.Write(keywordsKey, keywordsKey, "");
  for (const SettingEntry& entry : SettingsTable()) {
    switch (entry.kind) {
      case SettingKind::kCheckBox:
        file.Write(entry.key, entry.key, L(window.IsChecked(entry.control) ? "真" : "假"));
        break;
      case SettingKind::kText:
        SaveText(file, entry.key, window.ControlText(entry.control));
        break;
      case SettingKind::kKeywords:
        SaveKeywords(file, entry.key, window.ControlText(entry.control));
        break;
    }
  }
}

void LoadSettingsFile(const std::filesystem::path& runDir, WindowPort& window) {
  LoadSettings(ProfileFile::Load(SettingsPath(runDir)), window);
}

bool SaveSettingsFile(const std::filesystem::path& runDir, WindowPort& window) {
  // The existing file is loaded and changed in place, so sections and keys outside the table
  // survive. The result is only what Save reports.
  ProfileFile file = ProfileFile::Load(SettingsPath(runDir));
  SaveSettings(file, window);
  return file.Save(SettingsPath(runDir));
}

}  // namespace qunbot
