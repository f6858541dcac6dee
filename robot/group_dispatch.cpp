/*
 * Each fetched message goes through HandleMessage: a message already seen is dropped, otherwise it
 * is checked as a friend request and then offered to every ticked row of the group list whose user
 * name equals its sender. For each such row ChooseDispatchLine picks one rule from the message
 * type, its text, the robot's own nickname and the rule check boxes, and the switch runs that
 * rule's handler. A join notice also updates the row's invitation counters in the list cells.
 */
#include "robot/group_dispatch.h"

#include "net/text_helpers.h"
#include "robot/controls.h"
#include "robot/dispatch_table.h"
#include "robot/friend_request.h"
#include "robot/invitations.h"
#include "robot/invite_stats.h"
#include "robot/join_notice.h"
#include "robot/moderation.h"
#include "robot/smart_reply.h"

namespace qunbot {
namespace {

void HandleJoinNotice(const RuleEnv& env, int row, const std::string& group,
                      const std::string& groupName, const std::string& content) {
  const std::string notice = NormalizeJoinNotice(content);
  // With the invite rule ticked, only a result of 1 from EnforceInvitePolicy lets the invitation
  // be counted.
  if (env.Checked(controls::kInviteForbid) &&
      EnforceInvitePolicy(env, group, notice, groupName) != 1) {
    return;
  }
  WindowPort& window = env.window();
  const char* list = controls::kGroupList;
  const int total = LeadingNumber(window.CellText(list, row, controls::kGroupTotal));
  const int sinceLast = LeadingNumber(window.CellText(list, row, controls::kGroupSinceLast));
  // The two counters come back joined by "--": a result of "12--3" writes 12 to the total cell and
  // 3 to the since-last cell.
  const std::string counters = RecordInvitation(env, notice, group, groupName, total, sinceLast);
  window.SetCellText(list, row, controls::kGroupTotal, TextLeftOf(counters, "--"));
  window.SetCellText(list, row, controls::kGroupSinceLast, TextRightOf(counters, "--"));
}

}  // namespace

bool HandleMessage(const RuleEnv& env, const IncomingMessage& message) {
  // False for a message seen before; the message loop pauses only after a true result.
  if (!env.context.handledMessages.FirstSight(message.MsgId, message.NewMsgId)) return false;
  HandleFriendRequest(env, message);
  DispatchToGroups(env, message);
  return true;
}

void DispatchToGroups(const RuleEnv& env, const IncomingMessage& message) {
  WindowPort& window = env.window();
  const char* list = controls::kGroupList;
  // Rows are counted once, before the loop.
  const int rows = window.RowCount(list);
  for (int row = 0; row < rows; ++row) {
    const std::string from = message.FromUserName;
    const std::string content = message.Content;
    if (!window.IsRowTicked(list, row)) continue;
    const std::string group = window.CellText(list, row, controls::kGroupUserName);
    // There is no break after a match, so several rows with the sender's user name each handle the
    // message.
    if (group != from) continue;
    const std::string groupName = window.CellText(list, row, controls::kGroupName);
    // The callback lets ChooseDispatchLine read any rule check box by name.
    const DispatchLine line =
        ChooseDispatchLine(message.MsgType, content, env.context.ownNickName.Get(),
                           [&](const char* box) { return env.Checked(box); });
    switch (line) {
      case DispatchLine::kJoinNotice:
        HandleJoinNotice(env, row, group, groupName, content);
        break;
      case DispatchLine::kLinkRule:
        KickLinkSender(env, group, content, groupName);
        break;
      case DispatchLine::kPictureRule:
        KickPictureSender(env, group, content, groupName);
        break;
      case DispatchLine::kQrCodeRule:
        KickQrCodeSender(env, group, content, groupName);
        break;
      case DispatchLine::kRanking:
        SendInviteRanking(env, group, groupName);
        break;
      case DispatchLine::kQuery:
        // The query is answered for the sender's name as LookupSenderName finds it in the group.
        SendInviteQuery(env, LookupSenderName(env, group, content), group, groupName);
        break;
      case DispatchLine::kKickCommand:
        KickByCommand(env, group, content, groupName);
        break;
      case DispatchLine::kKeywordRule:
        CheckKeywords(env, content, group, groupName);
        break;
      case DispatchLine::kLengthRule:
        CheckMessageLength(env, content, group, groupName);
        break;
      case DispatchLine::kSmartReply:
        SmartReply(env, content, group, groupName);
        break;
      // Both lines leave the message unhandled for this row.
      case DispatchLine::kNotText:
      case DispatchLine::kNothing:
        break;
    }
  }
}

}  // namespace qunbot
