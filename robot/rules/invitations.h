// New members and invitations: the non-admin-invitation rule and the recording of invitations.
//
// Both take the normalized join notice (join_notice.h). U is the group's user name, G its name.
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

// Writes the kept joins to the database, oldest first and each once, until none is left or the
// database refuses one. A kept join that the duplicate test refuses now (the same invitation kept
// twice while the database could not be read) is reported and not written. The log says how many
// were written and how many are still kept.
void WriteKeptJoins(RobotContext& context);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_RULES_INVITATIONS_H_
