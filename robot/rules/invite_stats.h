// Invitation statistics: the group commands "邀请排行" and "邀请查询".
//
// An invitee counts as valid while the group's member data (GetMemberNames with every "\" removed)
// still holds the invitee's name anywhere (case-sensitive substring search as the text helpers
// search, never starting inside a character of four bytes; empty member data holds nothing). U is
// the group's user name, G its name.
//
// The ranking asks the service for the member data once per command and walks `邀请记录` once,
// looking each invitee up in an index of the member data (robot/stats/substring_index.h), then
// gives every member the count that a per-member computation would give and orders them by it,
// highest first, with the window list sort's order among equal counts (robot/stats/list_sort.h). It
// works on data only: the operator's member list stays as the operator left it.
//
// Threads: run on the message-loop worker. The store serializes its walks; no lock is held here.
// Failures: members or member data that cannot be fetched (asked twice) send no reply and say so
// in the log; a failed send is reported (balloon kind 1 also on failure). When the invitation
// records cannot be read (the database refused or damaged: the store's fault), the group gets no
// reply at all rather than counts of 0, and the log says why.
#ifndef QUNBOT_ROBOT_RULES_INVITE_STATS_H_
#define QUNBOT_ROBOT_RULES_INVITE_STATS_H_

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "robot/rules/group_message.h"
#include "robot/rules/rule_env.h"

namespace qunbot {

void SendInviteRanking(const RuleEnv& env, const GroupMessage& message);
// Answers the sender (by the name the group shows) with its invitations in the group.
void SendInviteQuery(const RuleEnv& env, const GroupMessage& message);
// The number of `name`'s valid invitees in the group (one member-data request, one walk).
int CountValidInvitees(const RuleEnv& env, const std::string& name, const std::string& group,
                       const std::string& groupName);

// Pure pieces.
// The member data as the counts read it: the text with every "\" removed.
std::string CleanMemberData(const std::string& memberNames);
bool OccursInMemberData(const std::string& memberData, const std::string& name);
// Valid invitees of each of `names` (members' names) in one group, from one walk over the group's
// rows: rows of other inviters are passed over before their invitee is looked up; nullopt when the
// rows cannot be read.
std::optional<std::map<std::string, int>> ValidInviteesOf(const RuleEnv& env, const std::vector<std::string>& names,
                                           const std::string& memberData, const std::string& groupName);
// "本群邀请排行榜\n1.N1邀请有效人数：C1人\n2.…" for up to three (name, count) places.
std::string RankingReply(const std::vector<std::pair<std::string, std::string>>& places);
std::string QueryReply(const std::string& sender, int invited, int valid);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_RULES_INVITE_STATS_H_
