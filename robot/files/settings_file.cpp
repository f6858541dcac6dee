#include "robot/files/settings_file.h"

#include <cstdio>
#include <optional>

#include "net/local_text_codec.h"
#include "robot/files/profile_file.h"

namespace qunbot {
namespace {

const std::string kLineBreak = "\r\n";
const std::string kSeparator = "----";

// The keys that hold a whole value: "<key>_全文", then "<key>_全文2", "<key>_全文3", …
std::string WholeTextKey(const std::string& key, int piece) {
  return key + "_全文" + (piece == 1 ? std::string() : std::to_string(piece));
}

// A piece of a whole value stays well inside the profile's 10,239-byte read buffer.
constexpr size_t kPieceBytes = 10000;

std::string FirstLine(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Whether code page 936 holds every character of the text.
bool FitsCodePage936(const std::string& text) { return Cp936ToLocal(LocalToCp936(text)) == text; }

// The escaped form of a text (without the enclosing quotes): "\\", "\r" and "\n" for a
// backslash, CR and LF, and "\u{code point in hex}" for a character code page 936 lacks, so that
// the file (code page 936, escapes in ASCII) keeps it; every other character as it is.
std::string Escape(const std::string& text) {
  std::string value;
  for (size_t i = 0; i < text.size();) {
    const size_t n = LocalCharLength(text, i);
    const std::string c = text.substr(i, n);
    i += n;
    if (c == "\\") {
      value += "\\\\";
    } else if (c == "\r") {
      value += "\\r";
    } else if (c == "\n") {
      value += "\\n";
    } else if (n > 1 && !FitsCodePage936(c)) {
      const std::u16string utf16 = LocalToUtf16(c);
      const char32_t point = utf16.size() == 2 ? 0x10000 + ((utf16[0] - 0xD800) << 10) + (utf16[1] - 0xDC00) : utf16[0];
      char escape[16];
      const int length = std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(point));
      value.append(escape, length > 0 ? length : 0);
    } else {
      value += c;
    }
  }
  return value;
}

// The code point of an escape "u{hex}" at `at` (just after its backslash) and the escape's end;
// false when no such escape stands there.
bool ReadCodePointEscape(const std::string& value, size_t at, char32_t* point, size_t* end) {
  if (value.compare(at, 2, "u{") != 0) return false;
  const size_t close = value.find('}', at + 2);
  if (close == std::string::npos || close == at + 2 || close > at + 8) return false;
  char32_t code = 0;
  for (size_t i = at + 2; i < close; ++i) {
    const char c = value[i];
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return false;
    code = code << 4 | static_cast<char32_t>(digit);
  }
  *point = code;
  *end = close + 1;
  return true;
}

// Removes the whole-value keys from piece `firstPiece` on.
void RemoveWholeFrom(ProfileFile& file, const std::string& key, int firstPiece) {
  for (int piece = firstPiece; file.Read(key, WholeTextKey(key, piece)); ++piece) {
    file.Remove(key, WholeTextKey(key, piece));
  }
}

// The whole value kept beside the plain key, nullopt when there is none.
std::optional<std::string> ReadWhole(const ProfileFile& file, const std::string& key) {
  std::string value;
  int piece = 1;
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
  for (size_t start = 0; start < escaped.size() || piece == 0;) {
    size_t end = start;
    while (end < escaped.size() && end - start < kPieceBytes) {
      end += escaped[end] == '\\' && end + 1 < escaped.size() ? 2 : LocalCharLength(escaped, end);
    }
    file.Write(key, WholeTextKey(key, ++piece), "\"" + escaped.substr(start, end - start) + "\"");
    start = end;
  }
  RemoveWholeFrom(file, key, piece + 1);
}

// Does a value need the whole text's keys beside the plain one? Line breaks, values longer than
// the profile's read buffer and characters that code page 936 lacks do.
bool NeedsWhole(const std::string& value) {
  return value.find_first_of("\r\n") != std::string::npos || Cp936Length(value) > ProfileFile::kMaxValueBytes ||
         !FitsCodePage936(value);
}

std::optional<std::string> LoadText(const ProfileFile& file, const std::string& key) {
  const auto plain = file.Read(key, key);
  if (!plain) return std::nullopt;
  const auto whole = ReadWhole(file, key);
  return whole && ProfileFile::ReadBack(*whole) == *plain ? *whole : *plain;
}

void SaveText(ProfileFile& file, const std::string& key, const std::string& text) {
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
  return whole && ProfileFile::ReadBack(EncodeKeywords(*whole)) == *plain ? *whole : DecodeKeywords(*plain);
}

void SaveKeywords(ProfileFile& file, const std::string& key, const std::string& text) {
  const std::string value = EncodeKeywords(text);
  file.Write(key, key, value);
  if (NeedsWhole(value)) {
    WriteWhole(file, key, text);
  } else {
    RemoveWholeFrom(file, key, 1);
  }
}

}  // namespace

std::filesystem::path SettingsPath(const std::filesystem::path& runDir) { return runDir / u8"配置.ini"; }

std::string EncodeKeywords(const std::string& text) {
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
  for (size_t i = 0; i < value.size();) {
    const char c = value[i];
    char32_t point = 0;
    size_t end = 0;
    if (c == '\\' && ReadCodePointEscape(value, i + 1, &point, &end)) {
      AppendCodePointAsLocal(point, text);
      i = end;
    } else if (c == '\\' && i + 1 < value.size()) {
      const char next = value[i + 1];
      text += next == 'r' ? '\r' : next == 'n' ? '\n' : next;
      i += 2;
    } else if (c == '\\') {
      ++i;
    } else {
      const size_t n = LocalCharLength(value, i);
      text.append(value, i, n);
      i += n;
    }
  }
  return text;
}

void LoadSettings(const ProfileFile& file, Settings& settings) {
  for (const SettingSpec& spec : SettingTable()) {
    if (*spec.key == '\0') continue;
    // A key that is not there leaves the setting as the form made it.
    switch (spec.kind) {
      case SettingKind::kCheckBox:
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
  ProfileFile file = ProfileFile::Load(SettingsPath(runDir));
  SaveSettings(file, settings);
  return file.Save(SettingsPath(runDir));
}

}  // namespace qunbot
