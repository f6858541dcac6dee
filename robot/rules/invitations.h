// New members and invitations: who joined, the non-admin-invitation rule, the blacklist's check of
// newcomers and the recording of invitations.
//
// All take the normalized join notice (join_notice.h). A join is handled with the group's members
// fetched for it (JoinedMembers) when a rule needs them: the newcomers are the members that the
// group's roster (robot/moderation/member_roster.h) lacked, newest first; without a roster the
// robot cannot tell them from older members of the same name and removes nobody (it says why).
// Settings and the admin list are read from the snapshot the message's handling started with.
//
// Threads: run on the message-loop worker, one notice at a time. The store serializes each of its
// operations; nothing here holds a lock across calls. Service failures are reported by the rules'
// texts; an invitation whose row could not be written (the database busy or broken) is reported
// as not recorded and not counted. A picture that is missing is not sent (rule_env.h).
#ifndef QUNBOT_ROBOT_RULES_INVITATIONS_H_
#define QUNBOT_ROBOT_RULES_INVITATIONS_H_

#include <optional>
#include <string>
#include <vector>

#include "robot/rules/group_message.h"
#include "robot/rules/rule_env.h"

namespace qunbot {

// The group's members as fetched for a join notice, and which of them are new.
struct JoinedMembers {
  std::vector<MemberInfo> members;    // in the order received
  std::vector<MemberInfo> newcomers;  // not in the roster before the notice, newest first
  // Per name the notice invites (InvitedNames), the newcomer that is that invitee.
  std::vector<std::optional<MemberInfo>> invitees;
  bool rosterKnown = false;  // false: the newcomers cannot be told
};

// The names a normalized notice invites: the invitee, or the list of them.
std::vector<std::string> InvitedNames(const std::string& notice);

// Fetches the members for a join notice (a second time when the first request fails), tells the
// newcomers and the invitees among them, and adds the invitees to the group's roster (or, without
// one, makes the list the roster). nullopt when the members could not be fetched (logged with
// `leftUndone`).
std::optional<JoinedMembers> FetchJoinedMembers(const RuleEnv& env, const GroupMessage& message,
                                                const std::string& notice, const std::string& leftUndone);

// 黑名单自动踢: removes each newcomer (named by the notice or not) on the group's blacklist (by the name it was removed under,
// or its nickname), logging the earlier reason.
void KickBlacklistedNewcomers(const RuleEnv& env, const GroupMessage& message, const JoinedMembers& joined);

// Removes the invitees (and, with `选择框_双踢`, the inviter) when the inviter is neither the
// robot nor an admin of this group; `joined` are the members fetched for the notice (nullopt when
// they could not be fetched: nobody is removed). Each invitee is the newest newcomer of that name
// not taken yet; never an admin or the robot. 1: record the invitation; 0: do not.
int EnforceInvitePolicy(const RuleEnv& env, const GroupMessage& message, const std::string& notice,
                        const std::optional<JoinedMembers>& joined);

// Records each new invitee in `邀请记录`, reports it, sends the welcome and the per-N-joins
// message. Returns the new counters: total, "--", since-last.
std::string RecordInvitation(const RuleEnv& env, const std::string& notice,
                             const std::string& group, const std::string& groupName, int total,
                             int sinceLast);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_RULES_INVITATIONS_H_
