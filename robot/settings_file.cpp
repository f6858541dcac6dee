/*
 * Reads and writes the settings in a profile file. Each setting has a plain key whose name equals
 * its section. Texts with line breaks, and values longer than the profile can read back, are also
 * stored under numbered whole-text keys. Those keys hold escaped, quoted pieces that never split a
 * double-byte character or an escape. On load, the whole text is used only when it still agrees
 * with the plain key; otherwise the plain value wins.
 */
#include "robot/settings_file.h"

#include <optional>

#include "robot/profile_file.h"

namespace qunbot {
namespace {

const std::string kLineBreak = "\r\n";
const std::string kSeparator = "----";

bool IsLeadByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  // A byte in this range starts a two-byte character. Its next byte is always taken with it, so a
  // trail byte equal to a backslash or line break is never escaped or decoded.
  return b >= 0x81 && b <= 0xFE;
}

// The keys that hold a whole value: "<key>_全文", then "<key>_全文2", "<key>_全文3", …
std::string WholeTextKey(const std::string& key, int piece) {
  // For key "A", piece 1 is "A_全文" and piece 3 is "A_全文3".
  return key + "_全文" + (piece == 1 ? std::string() : std::to_string(piece));
}

// A piece of a whole value stays well inside the profile's 10,239-byte read buffer.
constexpr size_t kPieceBytes = 10000;

// Cuts at the first CR or LF; a text with neither is returned whole.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so an inserted `to` is never matched again.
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
    // A lead byte in the last position has no trail byte and is handled like any other byte.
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
  // Removal stops at the first missing piece.
  for (int piece = firstPiece; file.Read(key, WholeTextKey(key, piece)); ++piece) {
    file.Remove(key, WholeTextKey(key, piece));
  }
}

// The whole value kept beside the plain key, nullopt when there is none.
std::optional<std::string> ReadWhole(const ProfileFile& file, const std::string& key) {
  std::string value;
  int piece = 1;
  // When the loop ends, `piece` is the number of the first missing piece, so 1 means there are no
  // pieces at all.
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
  // `piece == 0` forces one piece even for an empty text. For 25,000 escaped bytes, the pieces are
  // about 10,000, 10,000 and 5,000 bytes. A piece can be one byte longer when a pair straddles the
  // limit.
  for (size_t start = 0; start < escaped.size() || piece == 0;) {
    size_t end = start;
    while (end < escaped.size() && end - start < kPieceBytes) {
      // Stepping two bytes over a lead byte or a backslash keeps each pair inside one piece.
      end += (IsLeadByte(escaped[end]) || escaped[end] == '\\') && end + 1 < escaped.size() ? 2 : 1;
    }
    file.Write(key, WholeTextKey(key, ++piece), "\"" + escaped.substr(start, end - start) + "\"");
    start = end;
  }
  // Removes the pieces left over from an earlier, longer value.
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
  // The whole text is used only when ReadBack of it equals the plain value; otherwise the plain
  // value is returned.
  return whole && ProfileFile::ReadBack(*whole) == *plain ? *whole : *plain;
}

void SaveText(ProfileFile& file, const std::string& key, const std::string& text) {
  // The plain key always gets the first line, even when the whole-text keys are written as well.
  file.Write(key, key, FirstLine(text));
  if (NeedsWhole(text)) {
    WriteWhole(file, key, text);
  } else {
    RemoveWholeFrom(file, key, 1);
  }
}

std::optional<std::string> LoadKeywords(const ProfileFile& file, const std::string& key) {
  const auto plain = file.Read(key, key);
  if (!plain) return std::nullopt;
  const auto whole = ReadWhole(file, key);
  // The same agreement test, made on the keywords' encoded form. On mismatch, the separators in
  // the plain value are decoded.
  return whole && ProfileFile::ReadBack(EncodeKeywords(*whole)) == *plain ? *whole : DecodeKeywords(*plain);
}

void SaveKeywords(ProfileFile& file, const std::string& key, const std::string& text) {
  const std::string value = EncodeKeywords(text);
  file.Write(key, key, value);
  // Line breaks are already encoded in the plain value, so only its length decides whether
  // whole-text keys are needed.
  if (value.size() > ProfileFile::kMaxValueBytes) {
    WriteWhole(file, key, text);
  } else {
    RemoveWholeFrom(file, key, 1);
  }
}

}  // namespace

std::filesystem::path SettingsPath(const std::filesystem::path& runDir) { return runDir / u8"配置.ini"; }

std::string EncodeKeywords(const std::string& text) {
  // Each line is followed by the separator, the last one included: "a\r\nb" becomes "a----b----".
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

std::string DecodeWholeText(const std::string& value) {
  std::string text;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (IsLeadByte(c) && i + 1 < value.size()) {
      text += c;
      text += value[++i];
    } else if (c == '\\' && i + 1 < value.size()) {
      const char next = value[++i];
      // An escaped character other than r or n stands for itself, so two backslashes give one. A
      // lone backslash at the end is dropped.
      text += next == 'r' ? '\r' : next == 'n' ? '\n' : next;
    } else if (c != '\\') {
      text += c;
    }
  }
  return text;
}

void LoadSettings(const ProfileFile& file, Settings& settings) {
  for (const SettingSpec& spec : SettingTable()) {
    // An entry with an empty key has nothing in the file and is skipped.
    if (*spec.key == '\0') continue;
    // A key that is not there leaves the setting as the form made it.
    switch (spec.kind) {
      case SettingKind::kCheckBox:
        // Any stored value other than the one written for off reads as on.
        if (const auto value = file.Read(spec.key, spec.key)) settings.SetOn(spec.id, *value != "假");
        break;
      case SettingKind::kText:
        if (const auto text = LoadText(file, spec.key)) settings.SetText(spec.id, *text);
        break;
      case SettingKind::kKeywords:
        if (const auto text = LoadKeywords(file, spec.key)) settings.SetText(spec.id, *text);
        break;
    }
  }
}

void SaveSettings(ProfileFile& file, const Settings& settings) {
  const std::string keywordsKey = SpecOf(Setting::kKeywords).key;
  file.Write(keywordsKey, keywordsKey, "");
  for (const SettingSpec& spec : SettingTable()) {
    if (*spec.key == '\0') continue;
    switch (spec.kind) {
      case SettingKind::kCheckBox:
        file.Write(spec.key, spec.key, settings.On(spec.id) ? "真" : "假");
        break;
      case SettingKind::kText:
        SaveText(file, spec.key, settings.Text(spec.id));
        break;
      case SettingKind::kKeywords:
        SaveKeywords(file, spec.key, settings.Text(spec.id));
        break;
    }
  }
}

void LoadSettingsFile(const std::filesystem::path& runDir, Settings& settings) {
  LoadSettings(ProfileFile::Load(SettingsPath(runDir)), settings);
}

bool SaveSettingsFile(const std::filesystem::path& runDir, const Settings& settings) {
  // The existing file is loaded first and only the table's keys are written into it. The result of
  // Save is returned.
  ProfileFile file = ProfileFile::Load(SettingsPath(runDir));
  SaveSettings(file, settings);
  return file.Save(SettingsPath(runDir));
}

}  // namespace qunbot
