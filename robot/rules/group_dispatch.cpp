/*
 * HandleMessage drops messages whose ids were seen before, takes one model snapshot for the whole
 * message, and runs the friend-request rule before the group rules. DispatchToGroups visits each
 * ticked row whose user name matches the sender and parses the message for that row. It counts
 * non-notice messages and picks a dispatch line. Unless the flood rule takes the message, it calls
 * the line's handler while a CountedRule names the removal rule.
 */
#include "robot/rules/group_dispatch.h"

#include <algorithm>

#include "net/text_helpers.h"
#include "robot/rules/dispatch_table.h"
#include "robot/rules/friend_request.h"
#include "robot/rules/group_message.h"
#include "robot/rules/invitations.h"
#include "robot/rules/invite_stats.h"
#include "robot/rules/join_notice.h"
#include "robot/rules/moderation.h"
#include "robot/rules/smart_reply.h"

namespace qunbot {
namespace {

// A join notice: the members fetched when a rule needs them (the blacklist, the invitation rule),
// then the invitation rule and the recording.
void HandleJoinNotice(const RuleEnv& env, const GroupRow& row, const GroupMessage& message) {
  const std::string notice = NormalizeJoinNotice(message.content);
  // A notice whose invitee list comes back empty still counts as one join.
  const int joins = std::max<int>(1, static_cast<int>(InviteeList(notice).size()));
  env.context.statistics.CountJoins(env.context.clock->Now(), row.name, joins);
  const bool forbid = env.On(Setting::kInviteForbid);
  const bool blacklist = env.On(Setting::kBlacklistKick);
  std::optional<JoinedMembers> joined;
  if (forbid || blacklist) {
    // The text names what is skipped if the fetch fails: the whole invitation when the invite rule
    // is on, otherwise only the blacklist check.
    joined = FetchJoinedMembers(env, message, notice, forbid ? "未处理这次邀请（未移除、未记录）" : "未检查黑名单");
  } else {
    env.context.rosters.Forget(message.group);  // it no longer says who was there before
  }
  if (blacklist && joined) KickBlacklistedNewcomers(env, message, *joined);
  // Any result but 1 from the policy ends here, with no record, no welcome and no counter update.
  if (forbid && EnforceInvitePolicy(env, message, notice, joined) != 1) return;
  // The row holds its counters as text. For example, "12" and "3" become 12 and 3, and each
  // counted invitee raises both. With per-N set to 4, one invitee brings since-last to 4, the
  // per-N message goes out, and the result is "13--0".
  const std::string counters = RecordInvitation(env, notice, message.group, message.groupName,
                                                LeadingNumber(row.total), LeadingNumber(row.sinceLast));
  // Splits the "total--sinceLast" result back into the row's two counters.
  env.model().SetGroupCounters(row.id, TextLeftOf(counters, "--"), TextRightOf(counters, "--"));
}

}  // namespace

bool HandleMessage(RobotContext& context, ChatService& service, const IncomingMessage& message) {
  // A repeat returns false before any snapshot is taken or any handler runs.
  if (!context.handledMessages.FirstSight(message.MsgId, message.NewMsgId)) return false;
  const RobotState state = context.model.Snapshot();
  const RuleEnv env{context, service, state};
  HandleFriendRequest(env, message);
  DispatchToGroups(env, message);
  return true;
}

void DispatchToGroups(const RuleEnv& common, const IncomingMessage& message) {
  for (const GroupRow& row : common.state.groups) {
    if (!row.ticked || row.userName != message.FromUserName) continue;
    const RuleEnv env = common.ForGroup(row.name);
    const GroupMessage parsed = ParseGroupMessage(row, message);
    if (parsed.msgType != "10000")
      env.context.statistics.CountMessage(env.context.clock->Now(), row.userName, row.name, parsed.sender);
    const DispatchLine line = ChooseDispatchLine(parsed.msgType, parsed.content, env.state.ownNickName,
                                                 [&](Setting box) { return env.On(box); });
    {
      const CountedRule flood(RemovalRule::kFlood);  // a flood's removal counts as such
      // Join notices and other group notices skip the flood check. A flooded message skips only
      // this row's handler through continue. The flood CountedRule goes out of scope before the
      // line's own is created.
      if (line != DispatchLine::kJoinNotice && parsed.msgType != "10000" && CheckFlood(env, parsed)) continue;
    }
    const CountedRule counted(RemovalRuleOf(line));  // the removals below count for this rule
    switch (line) {
      case DispatchLine::kJoinNotice:
        HandleJoinNotice(env, row, parsed);
        break;
      case DispatchLine::kLinkRule:
        KickLinkSender(env, parsed);
        break;
      case DispatchLine::kPictureRule:
        KickPictureSender(env, parsed);
        break;
      case DispatchLine::kQrCodeRule:
        KickQrCodeSender(env, parsed);
        break;
      case DispatchLine::kRanking:
        SendInviteRanking(env, parsed);
        break;
      case DispatchLine::kQuery:
        SendInviteQuery(env, parsed);
        break;
      case DispatchLine::kKickCommand:
        KickByCommand(env, parsed);
        break;
      case DispatchLine::kKeywordRule:
        CheckKeywords(env, parsed);
        break;
      case DispatchLine::kLengthRule:
        CheckMessageLength(env, parsed);
        break;
      case DispatchLine::kSmartReply:
        SmartReply(env, parsed);
        break;
      case DispatchLine::kNotText:
      case DispatchLine::kNothing:
        break;
    }
  }
}

}  // namespace qunbot
