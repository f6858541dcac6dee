/*
 * Picks the single handling line for an incoming message. The tests run in a fixed order and the
 * first match wins, so a rule earlier in the order hides every later rule for the same message.
 */
#include "robot/dispatch_table.h"

#include "robot/controls.h"

namespace qunbot {
namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

DispatchLine ChooseDispatchLine(const std::string& msgType, const std::string& content,
                                const std::string& ownNickName,
                                const std::function<bool(const char*)>& isChecked) {
  // A picture whose content has hdlength="0" goes to the picture rule; any other picture goes to
  // the QR-code rule.
  const bool noHd = Contains(content, "hdlength=\"0\"");
  // Join notices win whatever the checkboxes say.
  if (msgType == "10000" && Contains(content, "入了群聊")) return DispatchLine::kJoinNotice;
  if (msgType == "49" && isChecked(controls::kLinkKick)) return DispatchLine::kLinkRule;
  if (msgType == "3" && isChecked(controls::kPictureKick) && noHd) {
    return DispatchLine::kPictureRule;
  }
  if (msgType == "3" && isChecked(controls::kQrCodeKick) && !noHd) {
    return DispatchLine::kQrCodeRule;
  }
  // Every other type that is not text stops here.
  if (msgType != "1") return DispatchLine::kNotText;
  // The commands come before the rules, so text with "踢" is a kick command even when the keyword
  // rule is on. A ticked keyword rule also hides the length rule and the smart reply.
  if (Contains(content, "邀请排行")) return DispatchLine::kRanking;
  if (Contains(content, "邀请查询")) return DispatchLine::kQuery;
  if (Contains(content, "踢")) return DispatchLine::kKickCommand;
  if (isChecked(controls::kKeywordKick)) return DispatchLine::kKeywordRule;
  if (isChecked(controls::kLengthKick)) return DispatchLine::kLengthRule;
  // The content must contain "@", the own nick name and "?" together. For example, with own nick
  // "Bot" the content must contain "@Bot?".
  if (isChecked(controls::kSmartReply) && Contains(content, "@" + ownNickName + "?")) {
    return DispatchLine::kSmartReply;
  }
  return DispatchLine::kNothing;
}

}  // namespace qunbot
