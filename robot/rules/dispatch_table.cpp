/*
 * ChooseDispatchLine tests the message type and content against the twelve lines in a fixed order
 * and returns the first match. The callback reads each check box only when its test is reached,
 * because && stops at the first false term.
 */
#include "robot/rules/dispatch_table.h"

#include "net/text_helpers.h"

namespace qunbot {
namespace {

bool Contains(const std::string& text, const std::string& part) { return ContainsText(text, part); }

}  // namespace

DispatchLine ChooseDispatchLine(const std::string& msgType, const std::string& content,
                                const std::string& ownNickName,
                                const std::function<bool(Setting)>& isChecked) {
  // Found once, this marker splits type-"3" messages: with it they go to the picture line, without
  // it to the QR-code line. If the matching box is unticked, the message falls to kNotText.
  const bool noHd = Contains(content, "hdlength=\"0\"");
  if (msgType == "10000" && Contains(content, "入了群聊")) return DispatchLine::kJoinNotice;
  if (msgType == "49" && isChecked(Setting::kLinkKick)) return DispatchLine::kLinkRule;
  if (msgType == "3" && isChecked(Setting::kPictureKick) && noHd) {
    return DispatchLine::kPictureRule;
  }
  if (msgType == "3" && isChecked(Setting::kQrCodeKick) && !noHd) {
    return DispatchLine::kQrCodeRule;
  }
  if (msgType != "1") return DispatchLine::kNotText;
  if (Contains(content, "邀请排行")) return DispatchLine::kRanking;
  if (Contains(content, "邀请查询")) return DispatchLine::kQuery;
  if (Contains(content, "踢")) return DispatchLine::kKickCommand;
  // Keyword comes before length. While the keyword box is ticked, the length rule and the smart
  // reply are never chosen, even if their boxes are ticked.
  if (isChecked(Setting::kKeywordKick)) return DispatchLine::kKeywordRule;
  if (isChecked(Setting::kLengthKick)) return DispatchLine::kLengthRule;
  if (isChecked(Setting::kSmartReply) && Contains(content, "@" + ownNickName + "?")) {
    return DispatchLine::kSmartReply;
  }
  return DispatchLine::kNothing;
}

}  // namespace qunbot
