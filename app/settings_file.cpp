#include "app/settings_file.h"

#include "app/profile_file.h"
#include "net/text_helpers.h"
#include "robot/window_port.h"

namespace qunbot {
namespace {

const std::string kLineBreak = "\r\n";
const std::string kSeparator = "----";

std::string L(const char* utf8) { return Utf8ToLocal(utf8); }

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

bool IsLeadByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 0x81 && b <= 0xFE;
}

std::string WholeTextKey(const std::string& key) { return key + L("_全文"); }

std::string FirstLine(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string LoadText(const ProfileFile& file, const std::string& key) {
  const std::string plain = file.ReadOr(key, key);
  const auto whole = file.Read(key, WholeTextKey(key));
  if (!whole) return plain;
  const std::string text = DecodeWholeText(*whole);
  return ProfileFile::ReadBack(text) == plain ? text : plain;
}

void SaveText(ProfileFile& file, const std::string& key, const std::string& text) {
  file.Write(key, key, FirstLine(text));
  if (text.find_first_of("\r\n") == std::string::npos) {
    file.Remove(key, WholeTextKey(key));
  } else {
    file.Write(key, WholeTextKey(key), EncodeWholeText(text));
  }
}

}  // namespace

const std::vector<SettingEntry>& SettingsTable() {
  static const std::vector<SettingEntry> table = MakeTable();
  return table;
}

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

std::string EncodeWholeText(const std::string& text) {
  std::string value = "\"";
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
  return value + "\"";
}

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
  const std::string no = L("假");
  for (const SettingEntry& entry : SettingsTable()) {
    switch (entry.kind) {
      case SettingKind::kCheckBox:
        window.SetChecked(entry.control, file.ReadOr(entry.key, entry.key) != no);
        break;
      case SettingKind::kText:
        window.SetControlText(entry.control, LoadText(file, entry.key));
        break;
      case SettingKind::kKeywords:
        window.SetControlText(entry.control, DecodeKeywords(file.ReadOr(entry.key, entry.key)));
        break;
    }
  }
}

void SaveSettings(ProfileFile& file, WindowPort& window) {
  const std::string keywordsKey = L("关键字");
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
        file.Write(entry.key, entry.key, EncodeKeywords(window.ControlText(entry.control)));
        break;
    }
  }
}

void LoadSettingsFile(const std::filesystem::path& runDir, WindowPort& window) {
  LoadSettings(ProfileFile::Load(SettingsPath(runDir)), window);
}

bool SaveSettingsFile(const std::filesystem::path& runDir, WindowPort& window) {
  ProfileFile file = ProfileFile::Load(SettingsPath(runDir));
  SaveSettings(file, window);
  return file.Save(SettingsPath(runDir));
}

}  // namespace qunbot
