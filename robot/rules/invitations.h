// New members and invitations: the non-admin-invitation rule and the recording of invitations.
//
// Both take the normalized join notice (join_notice.h). U is the group's user name, G its name.
// Settings and the admin list are read from the snapshot the message's handling started with.
//
// Threads: run on the message-loop worker, one notice at a time. The store serializes each of its
// operations; nothing here holds a lock across calls. Service failures are reported by the rules'
// texts; an invitation whose row could not be written (the database busy or broken) is reported
// as not recorded and not counted. A picture that is missing is not sent (rule_env.h).
#ifndef QUNBOT_ROBOT_RULES_INVITATIONS_H_
#define QUNBOT_ROBOT_RULES_INVITATIONS_H_

#include <string>

#include "robot/rules/rule_env.h"

namespace qunbot {

// Removes the invitees (and, with `选择框_双踢`, the inviter) when the inviter is neither the
// robot nor an admin of this group. 1: record the invitation; 0: do not.
int EnforceInvitePolicy(const RuleEnv& env, const std::string& group, const std::string& notice,
                        const std::string& groupName);

// Records each new invitee in `邀请记录`, reports it, sends the welcome and the per-N-joins
// message. Returns the new counters: total, "--", since-last.
std::string RecordInvitation(const RuleEnv& env, const std::string& notice,
                             const std::string& group, const std::string& groupName, int total,
                             int sinceLast);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_RULES_INVITATIONS_H_
