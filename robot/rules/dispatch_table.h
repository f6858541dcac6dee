// The dispatch table: which of the twelve lines takes a message in a served group.
//
// Lines, first match wins:
//   1 join notice ("10000" holding "入了群聊")   2 link rule ("49")
//   3 picture rule ("3" with hdlength="0")        4 QR-code rule ("3" without it)
//   5 any other non-text message: nothing         6 "邀请排行"   7 "邀请查询"   8 "踢"
//   9 keyword rule   10 length rule   11 smart reply ("@" + own nickname + "?")   12 nothing
// Pure: the check boxes are read through `isChecked` only when a line needs them, in table order.
// Any thread.
#ifndef QUNBOT_ROBOT_RULES_DISPATCH_TABLE_H_
#define QUNBOT_ROBOT_RULES_DISPATCH_TABLE_H_

#include <functional>
#include <string>

#include "robot/state/setting.h"

namespace qunbot {

enum class DispatchLine {
  kJoinNotice = 1,
  kLinkRule = 2,
  kPictureRule = 3,
  kQrCodeRule = 4,
  kNotText = 5,
  kRanking = 6,
  kQuery = 7,
  kKickCommand = 8,
  kKeywordRule = 9,
  kLengthRule = 10,
  kSmartReply = 11,
  kNothing = 12,
};

DispatchLine ChooseDispatchLine(const std::string& msgType, const std::string& content,
                                const std::string& ownNickName,
                                const std::function<bool(Setting checkBox)>& isChecked);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_RULES_DISPATCH_TABLE_H_
