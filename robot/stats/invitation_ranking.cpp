/*
 * Builds one group's full ranking. It fetches the group's members and member data through the rule
 * helpers, counts each DisplayName's valid invitees with ValidInviteesOf and orders them with
 * SortedRowOrder, descending. Any failed step yields nullopt.
 */
#include "robot/stats/invitation_ranking.h"

#include "robot/rules/group_message.h"
#include "robot/rules/invite_stats.h"
#include "robot/stats/list_sort.h"

namespace qunbot {

std::optional<std::vector<RankingPlace>> RankGroup(const RuleEnv& env, const std::string& group,
                                                   const std::string& groupName) {
  GroupMessage message;
  message.group = group;
  message.groupName = groupName;
  // The same text is passed to both fetches.
  const std::string undone = "未导出邀请排行";
  const auto members = FetchMembers(env, message, undone);
  if (!members) return std::nullopt;
  const auto data = FetchMemberData(env, message, undone);
  if (!data) return std::nullopt;
  std::vector<std::string> names;
  for (const MemberInfo& member : *members) names.push_back(member.DisplayName);
  const auto valid = ValidInviteesOf(env, names, *data, groupName);
  if (!valid) return std::nullopt;
  std::vector<std::string> counts;
  // at throws std::out_of_range for any name missing from the result of ValidInviteesOf.
  for (const std::string& name : names) counts.push_back(std::to_string(valid->at(name)));
  const std::vector<int> order =
      SortedRowOrder(counts, SortCompare::kNumeric, SortDirection::kDescending);
  std::vector<RankingPlace> places;
  for (int row : order) {
    // Places are numbered from 1 in sorted order, so equal counts still get distinct places.
    places.push_back({groupName, static_cast<int>(places.size()) + 1, names[row], valid->at(names[row])});
  }
  return places;
}

}  // namespace qunbot
