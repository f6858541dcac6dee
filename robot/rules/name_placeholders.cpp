/*
 * Fills the three name placeholders in a robot text, each name passed through DisplayLine first.
 * ReplaceAll replaces every non-overlapping occurrence from left to right.
 */
#include "robot/rules/name_placeholders.h"

#include "net/display_text.h"
#include "net/text_helpers.h"

namespace qunbot {
namespace {

std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
  std::string out;
  size_t at = 0;
  for (;;) {
    const size_t found = FindText(text, from, at);
    if (found == std::string::npos) break;
    out.append(text, at, found - at).append(to);
    // The search resumes after the matched text, so the text just inserted is not searched again
    // within this call.
    at = found + from.size();
  }
  return out.append(text, at, std::string::npos);
}

}  // namespace

std::string FillNames(const std::string& text, const PlaceholderNames& names) {
  // A text without "{" is returned unchanged.
  if (!ContainsText(text, "{")) return text;
  std::string newcomers;
  for (const std::string& name : names.newcomers)
    newcomers += (newcomers.empty() ? "" : "、") + DisplayLine(name);
  std::string filled = ReplaceAll(text, "{新人}", newcomers);
  filled = ReplaceAll(filled, "{群名}", DisplayLine(names.group));
  return ReplaceAll(filled, "{邀请人}", DisplayLine(names.inviter));
}

}  // namespace qunbot
