/*
 * RuleEnv's helpers forward logging, balloons, the alert sound, check-box state and control text
 * to the window, and every log line gets NowText() in front. Picture loads a rule's JPG from the
 * run directory, and LeadingNumber reads the integer at the start of a setting's text.
 */
#include "robot/rule_env.h"

#include <filesystem>

#include "net/text_helpers.h"

namespace qunbot {

void RuleEnv::Log(const std::string& text) const { window().AppendLog(NowText() + text); }

void RuleEnv::Balloon(const std::string& title, const std::string& text, int kind) const {
  window().ShowBalloon(title, text, kind);
}

void RuleEnv::AlertSound() const { window().PlayAlertSound(); }

std::string RuleEnv::Picture(const std::string& name) const {
  // The name is window text in code page 936; the file system speaks UTF-8 (or UTF-16 on Windows,
  // which a u8 path converts to).
  const std::string utf8 = LocalToUtf8(name + ".JPG");
  // The path is runDir, then the 图片 folder, then the converted "<name>.JPG".
  const std::filesystem::path file = context.runDir / std::filesystem::path(u8"图片") /
                                     std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
  return ReadFileBytes(file);
}

bool RuleEnv::Checked(const char* checkBox) const { return window().IsChecked(checkBox); }

std::string RuleEnv::Text(const char* control) const { return window().ControlText(control); }

// Skips spaces and tabs, takes one sign, then reads digits up to the first non-digit. So "  -42kb"
// gives -42, while "", "abc" or a lone "-" give 0. Values past 2147483647 stop there, so the
// negated result still fits an int.
int LeadingNumber(const std::string& text) {
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos) return 0;
  const bool negative = text[i] == '-';
  if (text[i] == '-' || text[i] == '+') ++i;
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > 2147483647) value = 2147483647;
  }
  return static_cast<int>(negative ? -value : value);
}

}  // namespace qunbot
