// The invitation ranking of a group as the group command "邀请排行" counts and orders it, every
// member listed: valid invitees (robot/rules/invite_stats.h), highest first, equal counts in the
// ranking's order. The command's answer shows the first three places of it.
//
// Plain values; RankGroup asks the service (members, member data) and walks `邀请记录`: run it on a
// worker (the operator's), never on a view's thread.
#ifndef QUNBOT_ROBOT_STATS_INVITATION_RANKING_H_
#define QUNBOT_ROBOT_STATS_INVITATION_RANKING_H_

#include <optional>
#include <string>
#include <vector>

namespace qunbot {

struct RuleEnv;

struct RankingPlace {
  std::string group;   // the group's name
  int place = 0;       // from 1
  std::string member;  // the name the group shows
  int valid = 0;       // invitees still in the group
  bool operator==(const RankingPlace&) const = default;
};

// The ranking of the group (its user name and name); nullopt when its members or member data
// cannot be read or its records cannot be walked (the log says which).
std::optional<std::vector<RankingPlace>> RankGroup(const RuleEnv& env, const std::string& group,
                                                   const std::string& groupName);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_STATS_INVITATION_RANKING_H_
