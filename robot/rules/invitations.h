// New members and invitations: who joined, the non-admin-invitation rule, the blacklist's check of
// newcomers and the recording of invitations.
//
// All take the normalized join notice (join_notice.h). A join is handled with the group's members
// fetched for it (JoinedMembers) when a rule needs them: the newcomers are the members that the
// group's roster (robot/moderation/member_roster.h) lacked, newest first; without a roster the
// robot cannot tell them from older members of the same name and removes nobody (it says why).
// Settings and the admin list are read from the snapshot the message's handling started with.
//
// Threads: the rules run on the message-loop worker, one notice at a time; WriteKeptJoins on any
// worker. The store serializes each of its operations; the kept joins' turn (join_backlog.h) is
// held while a notice's rows are written, so kept joins and new ones never pass each other.
// Service failures are reported by the rules' texts. An invitation whose row cannot be written
// now (the database refused, a full disk, the file's lock held too long), or whose duplicate test
// cannot read the rows, is kept for later (robot/files/join_backlog.h), reported as such and
// counted; it is written by WriteKeptJoins or before the next notice's rows. A picture that is
// missing is not sent (rule_env.h).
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

// Writes the kept joins to the database, oldest first and each once, until none is left or the
// database refuses one. A kept join that the duplicate test refuses now (the same invitation kept
// twice while the database could not be read) is reported and not written. The log says how many
// were written and how many are still kept.
void WriteKeptJoins(RobotContext& context);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_RULES_INVITATIONS_H_
