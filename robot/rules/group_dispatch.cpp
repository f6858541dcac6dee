#include "robot/rules/group_dispatch.h"

#include "net/text_helpers.h"
#include "robot/rules/dispatch_table.h"
#include "robot/rules/friend_request.h"
#include "robot/rules/invitations.h"
#include "robot/rules/invite_stats.h"
#include "robot/rules/join_notice.h"
#include "robot/rules/moderation.h"
#include "robot/rules/smart_reply.h"

namespace qunbot {
namespace {

void HandleJoinNotice(const RuleEnv& env, const GroupRow& row, const std::string& content) {
  const std::string& group = row.userName;
  const std::string& groupName = row.name;
  const std::string notice = NormalizeJoinNotice(content);
  if (env.On(Setting::kInviteForbid) &&
      EnforceInvitePolicy(env, group, notice, groupName) != 1) {
    return;
  }
  const std::string counters =
      RecordInvitation(env, notice, group, groupName, LeadingNumber(row.total), LeadingNumber(row.sinceLast));
  env.model().SetGroupCounters(row.id, TextLeftOf(counters, "--"), TextRightOf(counters, "--"));
}

}  // namespace

bool HandleMessage(RobotContext& context, ChatService& service, const IncomingMessage& message) {
  if (!context.handledMessages.FirstSight(message.MsgId, message.NewMsgId)) return false;
  const RobotState state = context.model.Snapshot();
  const RuleEnv env{context, service, state};
  HandleFriendRequest(env, message);
  DispatchToGroups(env, message);
  return true;
}

void DispatchToGroups(const RuleEnv& common, const IncomingMessage& message) {
  for (const GroupRow& row : common.state.groups) {
    const std::string from = message.FromUserName;
    const std::string content = message.Content;
    if (!row.ticked || row.userName != from) continue;
    const RuleEnv env = common.ForGroup(row.name);
    const std::string& group = row.userName;
    const std::string& groupName = row.name;
    const DispatchLine line = ChooseDispatchLine(message.MsgType, content, env.state.ownNickName,
                                                 [&](Setting box) { return env.On(box); });
    switch (line) {
      case DispatchLine::kJoinNotice:
        HandleJoinNotice(env, row, content);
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
      case DispatchLine::kNotText:
      case DispatchLine::kNothing:
        break;
    }
  }
}

}  // namespace qunbot
