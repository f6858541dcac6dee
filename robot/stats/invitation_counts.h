// The counts behind the invitation chart (charts/invitation_chart.h), for one group or for every
// served group:
//   - per day of the last kChartDays days up to `today`: the rows of `邀请记录` recorded in these
//     groups (by 微信群) on that day (by the date of 日期, "2016年5月9日8时5分3秒");
//   - the inviters with the most valid invitees, counted as the group command "邀请排行" counts
//     them: each member of the group (by the name the group shows, DisplayName) gets the number of
//     rows of the group whose 邀请人 is that name and whose 被邀请人 occurs in the group's member
//     data (robot/rules/invite_stats.h), and the members are ordered by it, highest first, in the
//     ranking's order among equal counts. A name counts once per group; over several groups the
//     counts of one name are added up. Inviters with no valid invitee are left out; ten at most.
//
// One walk of the table for all groups; each invitee's presence is looked up in an index of the
// member data (robot/stats/substring_index.h), so 100,000 rows take well under a second.
//
// Threads: any (the store serializes the walk; the service its calls). CountInvitationsForChart
// calls the service (two member requests per group): run it on a worker, never on a view's thread.
// Failures: a group whose members cannot be read adds its days but no inviters (membersRead false).
#ifndef QUNBOT_ROBOT_STATS_INVITATION_COUNTS_H_
#define QUNBOT_ROBOT_STATS_INVITATION_COUNTS_H_

#include <string>
#include <string_view>
#include <vector>

#include "charts/invitation_chart.h"

namespace qunbot {

class ChatService;
class InvitationStore;

// One group as the counts read it.
struct ChartGroupMembers {
  std::string name;  // the group's name, as 微信群 holds it
  std::vector<std::string>
      memberNames;         // each member's DisplayName, in the order received; empty: unread
  std::string memberData;  // the group's member data (GetMemberNames), "\" not yet removed
};

// A served group to chart: its user name (for the member requests) and its name.
struct ChartGroup {
  std::string userName;
  std::string name;
};

// The counts over `groups`; `scope` is the group's name, or empty for every served group.
InvitationChart CountInvitations(InvitationStore& store,
                                 const std::vector<ChartGroupMembers>& groups,
                                 const ChartDate& today, std::string scope);

// Reads each group's members and member data from `service` (null: none), then counts.
InvitationChart CountInvitationsForChart(InvitationStore& store, ChatService* service,
                                         const std::vector<ChartGroup>& groups,
                                         const ChartDate& today, std::string scope);

// The date of a stored 日期 ("2016年5月9日8时5分3秒", or any text that starts with year, month and
// day so); false when it does not start so or names no real date.
bool RecordedDay(std::string_view date, ChartDate* day);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_STATS_INVITATION_COUNTS_H_
