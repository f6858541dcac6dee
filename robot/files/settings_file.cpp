#include "robot/files/settings_file.h"

#include <cstdio>
#include <optional>

#include "net/local_text_codec.h"
#include "robot/files/profile_file.h"
#include "robot/files/served_lists_file.h"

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
void RemoveWholeFrom(ProfileFile& file, const std::string& section, const std::string& key, int firstPiece) {
  for (int piece = firstPiece; file.Read(section, WholeTextKey(key, piece)); ++piece) {
    file.Remove(section, WholeTextKey(key, piece));
  }
}

// The whole value kept beside the plain key, nullopt when there is none.
std::optional<std::string> ReadWhole(const ProfileFile& file, const std::string& section, const std::string& key) {
  std::string value;
  int piece = 1;
  for (auto part = file.Read(section, WholeTextKey(key, piece)); part;
       part = file.Read(section, WholeTextKey(key, ++piece))) {
    value += *part;
  }
  if (piece == 1) return std::nullopt;
  return DecodeWholeText(value);
}

// The whole value written in pieces that never split a character or an escape, each quoted.
void WriteWhole(ProfileFile& file, const std::string& section, const std::string& key, const std::string& text) {
  const std::string escaped = Escape(text);
  int piece = 0;
  for (size_t start = 0; start < escaped.size() || piece == 0;) {
    size_t end = start;
    while (end < escaped.size() && end - start < kPieceBytes) {
      end += escaped[end] == '\\' && end + 1 < escaped.size() ? 2 : LocalCharLength(escaped, end);
    }
    file.Write(section, WholeTextKey(key, ++piece), "\"" + escaped.substr(start, end - start) + "\"");
    start = end;
  }
  RemoveWholeFrom(file, section, key, piece + 1);
}

// Does a value need the whole text's keys beside the plain one? Line breaks, values longer than
// the profile's read buffer and characters that code page 936 lacks do.
bool NeedsWhole(const std::string& value) {
  return value.find_first_of("\r\n") != std::string::npos || Cp936Length(value) > ProfileFile::kMaxValueBytes ||
         !FitsCodePage936(value);
}

// A setting's value in `section` under the setting's key: check boxes as "真" / "假"; texts as
// their first line, lists in the keyword list's form; the whole text beside them when needed.
// nullopt when the key is absent, and for a check box whose value is neither "真" nor "假" (a note
// then says so; `where` names the section for it).
std::optional<SettingValue> LoadValue(const ProfileFile& file, const std::string& section,
                                      const SettingSpec& spec, const std::string& where,
                                      std::vector<std::string>* notes) {
  const auto plain = file.Read(section, spec.key);
  if (!plain) return std::nullopt;
  if (spec.kind == SettingKind::kCheckBox) {
    if (*plain == "真" || *plain == "假") return SettingValue{*plain == "真", {}};
    if (notes != nullptr) {
      constexpr size_t kShown = 40;
      const size_t cut = Cp936Prefix(*plain, kShown);
      const std::string shown = plain->substr(0, cut) + (cut < plain->size() ? "…" : "");
      notes->push_back("配置.ini " + where + " " + spec.key + "=" + shown +
                       " 既不是“真”也不是“假”，" + spec.control + "保持原值");
    }
    return std::nullopt;
  }
  const auto whole = ReadWhole(file, section, spec.key);
  if (spec.kind == SettingKind::kList) {
    return SettingValue{false, whole && ProfileFile::ReadBack(EncodeKeywords(*whole)) == *plain ? *whole
                                                                                                : DecodeKeywords(*plain)};
  }
  return SettingValue{false, whole && ProfileFile::ReadBack(*whole) == *plain ? *whole : *plain};
}

// `exact`: the whole text is kept whenever the plain key would not read back as the value (the
// groups' sections, which no earlier version reads); otherwise only where NeedsWhole says so, so a
// common value keeps the profile's own rules (blanks around a value come off, "----" splits a list).
void SaveValue(ProfileFile& file, const std::string& section, const SettingSpec& spec, const SettingValue& value,
               bool exact) {
  if (spec.kind == SettingKind::kCheckBox) {
    file.Write(section, spec.key, value.on ? "真" : "假");
    return;
  }
  const bool list = spec.kind == SettingKind::kList;
  const std::string plain = list ? EncodeKeywords(value.text) : FirstLine(value.text);
  file.Write(section, spec.key, plain);
  const std::string readBack = ProfileFile::ReadBack(plain);
  const bool inexact = (list ? DecodeKeywords(readBack) : readBack) != value.text;
  if (NeedsWhole(list ? plain : value.text) || (exact && inexact)) {
    WriteWhole(file, section, spec.key, value.text);
  } else {
    RemoveWholeFrom(file, section, spec.key, 1);
  }
}

// The groups' own values: an index section with their number, then one section per group with
// its name and its own values under the settings' keys, in the table's order.
const std::string kGroupIndex = "各群设置";
const std::string kGroupName = "群名称";
const std::string kCount = "数量";

std::string GroupSection(int number) { return kGroupIndex + std::to_string(number); }

int GroupCount(const ProfileFile& file) {
  int count = 0;
  for (char c : file.ReadOr(kGroupIndex, kCount)) {
    if (c < '0' || c > '9' || count > 100000) break;
    count = count * 10 + (c - '0');
  }
  return count;
}

void LoadGroupValues(const ProfileFile& file, Settings& settings, std::vector<std::string>* notes) {
  for (int n = 1, count = GroupCount(file); n <= count; ++n) {
    const std::string section = GroupSection(n);
    const std::string group = DecodeWholeText(file.ReadOr(section, kGroupName));
    if (group.empty()) continue;
    const std::string where = "[" + section + "]（群“" + group + "”）";
    for (const SettingSpec& spec : SettingTable()) {
      if (*spec.key == '\0' || !spec.perGroup) continue;
      const auto value = LoadValue(file, section, spec, where, notes);
      if (!value) continue;
      if (spec.kind == SettingKind::kCheckBox) {
        settings.SetOwnOn(group, spec.id, value->on);
      } else {
        settings.SetOwnText(group, spec.id, value->text);
      }
    }
  }
}

void SaveGroupValues(ProfileFile& file, const Settings& settings) {
  for (int n = 1, count = GroupCount(file); n <= count; ++n) file.RemoveSection(GroupSection(n));
  file.RemoveSection(kGroupIndex);
  const std::vector<std::string> groups = settings.GroupsWithOwnValues();
  if (groups.empty()) return;
  file.Write(kGroupIndex, kCount, std::to_string(groups.size()));
  int n = 0;
  for (const std::string& group : groups) {
    const std::string section = GroupSection(++n);
    file.Write(section, kGroupName, EncodeWholeText(group));
    const GroupValues& own = *settings.Own(group);
    for (const SettingSpec& spec : SettingTable()) {
      const auto value = own.find(spec.id);
      if (value != own.end() && *spec.key != '\0') SaveValue(file, section, spec, value->second, true);
    }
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

void LoadSettings(const ProfileFile& file, Settings& settings, std::vector<std::string>* notes) {
  for (const SettingSpec& spec : SettingTable()) {
    if (*spec.key == '\0') continue;
    // A key that is not there leaves the setting as the form made it.
    const auto value = LoadValue(file, spec.key, spec, "[" + std::string(spec.key) + "]", notes);
    if (!value) continue;
    if (spec.kind == SettingKind::kCheckBox) {
      settings.SetOn(spec.id, value->on);
    } else {
      settings.SetText(spec.id, value->text);
    }
  }
  LoadGroupValues(file, settings, notes);
}

void SaveSettings(ProfileFile& file, const Settings& settings) {
  const std::string keywordsKey = SpecOf(Setting::kKeywords).key;
  file.Write(keywordsKey, keywordsKey, "");
  for (const SettingSpec& spec : SettingTable()) {
    if (*spec.key == '\0') continue;
    SaveValue(file, spec.key, spec, {settings.On(spec.id), settings.Text(spec.id)}, false);
  }
  SaveGroupValues(file, settings);
}

SettingsContent LoadSettingsFile(const std::filesystem::path& runDir, Settings settings,
                                 std::vector<std::string>* notes) {
  std::string problem;
  const ProfileFile file = ProfileFile::Load(SettingsPath(runDir), &problem);
  if (notes != nullptr && !problem.empty()) {
    notes->push_back("配置.ini 无法读取（" + problem + "），设置保持窗体的初始值，文件不会被改写");
  }
  if (notes != nullptr && !file.Form().Plain()) {
    notes->push_back("配置.ini 是" + file.Form().Describe() +
                     "，已按此读取；保存时写为 GBK（代码页 936）编码、CR LF 换行");
  }
  LoadSettings(file, settings, notes);
  return {std::move(settings), LoadServedLists(file)};
}

std::string SaveSettingsFile(const std::filesystem::path& runDir, const SettingsContent& content) {
  std::string problem;
  ProfileFile file = ProfileFile::Load(SettingsPath(runDir), &problem);
  // The file's other lines go back as they were: one that cannot be read is not replaced.
  if (!problem.empty()) return "原文件无法读取：" + problem;
  SaveSettings(file, content.settings);
  SaveServedLists(file, content.lists);
  return file.Save(SettingsPath(runDir));
}

}  // namespace qunbot
