/*
 * Builds the invitation chart's counts in one walk of the stored invitations. CountInvitations
 * first maps each group's shown name to its indexes and, for each group whose member names were
 * read, builds a set of those names and a SubstringIndex of its cleaned member data. The walk adds
 * each row to its day bucket and, for every group of that name, credits the inviter when the
 * invitee occurs in that group's member data. The credits are then summed per DisplayName, sorted
 * descending with SortedRowOrder and cut to kChartInviters positive entries.
 * CountInvitationsForChart only fetches members and member data from the service before calling
 * CountInvitations.
 */
#include "robot/stats/invitation_counts.h"

#include <chrono>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "net/display_text.h"
#include "robot/session/chat_service.h"
#include "robot/rules/invite_stats.h"
#include "robot/stats/list_sort.h"
#include "robot/stats/substring_index.h"
#include "storage/invitation_store.h"

namespace qunbot {
namespace {

// Turns a date into a day count so that two dates subtract to a number of days; the fields are not
// checked here.
std::chrono::sys_days DayNumber(const ChartDate& day) {
  using namespace std::chrono;
  return year_month_day{year{day.year}, month{static_cast<unsigned>(day.month)},
                        std::chrono::day{static_cast<unsigned>(day.day)}};
}

// What the walk keeps of one group. Names and groups are compared in their shown form: the
// records hold it, or (earlier versions) the form a name arrived in.
struct GroupCount {
  std::unordered_set<std::string> members;        // the names the ranking gives counts to
  // Left null for a group with no member names, so the walk skips it: it adds days but no
  // inviters.
  std::unique_ptr<SubstringIndex> memberData;     // null: the members could not be read
  // Caches Contains per shown invitee name, so a repeated invitee costs one index query per group.
  std::unordered_map<std::string, bool> present;  // each invitee looked up once
  // Keyed by shown inviter name; only names found in members are ever counted.
  std::unordered_map<std::string, int> valid;     // per member name
};

}  // namespace

// Reads up to five digits before each of 年, 月 and 日 in turn, each unit right after its digits, and
// ignores what follows. E.g. "2016年5月9日8时5分3秒" gives 2016, 5, 9, while "2016年2月30日" fails the ok()
// check and leaves *day untouched.
bool RecordedDay(std::string_view date, ChartDate* day) {
  static const std::string_view units[3] = {"年", "月", "日"};
  int parts[3] = {0, 0, 0};
  size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    size_t end = at;
    while (end < date.size() && end - at < 5 && date[end] >= '0' && date[end] <= '9') {
      parts[i] = parts[i] * 10 + (date[end] - '0');
      ++end;
    }
    // No digits, or a missing unit right after them, rejects the text.
    if (end == at || date.substr(end, units[i].size()) != units[i]) return false;
    at = end + units[i].size();
  }
  using namespace std::chrono;
  const year_month_day ymd{year{parts[0]}, month{static_cast<unsigned>(parts[1])},
                           std::chrono::day{static_cast<unsigned>(parts[2])}};
  if (!ymd.ok()) return false;
  *day = {parts[0], parts[1], parts[2]};
  return true;
}

InvitationChart CountInvitations(InvitationStore& store,
                                 const std::vector<ChartGroupMembers>& groups,
                                 const ChartDate& today, std::string scope) {
  InvitationChart chart;
  chart.scope = std::move(scope);
  chart.groupCount = static_cast<int>(groups.size());
  chart.lastDay = today;
  // counts[g] belongs to groups[g].
  std::vector<GroupCount> counts(groups.size());
  std::unordered_map<std::string, std::vector<size_t>>
      byName;  // two served groups may share a name
  for (size_t g = 0; g < groups.size(); ++g) {
    // A shown name shared by several groups maps to all of their indexes, so a row with that name
    // counts toward each of them.
    byName[ShownName(groups[g].name)].push_back(g);
    // An empty member list is taken as unread: the chart is marked and the group keeps a null
    // index.
    if (groups[g].memberNames.empty()) {
      chart.membersRead = false;
      continue;
    }
    for (const std::string& name : groups[g].memberNames) counts[g].members.insert(ShownName(name));
    counts[g].memberData = std::make_unique<SubstringIndex>(ShownName(CleanMemberData(groups[g].memberData)));
  }

  const auto last = DayNumber(today);
  std::unordered_map<std::string, int> dayOfDate;  // 日期 text → index of its day, -1 outside
  store.ForEachInvitation([&](const std::string& storedInviter, const std::string& storedInvitee,
                              const std::string& group, const std::string& date) {
    auto found = byName.find(ShownName(group));
    if (found == byName.end()) return true;
    // Each distinct date text is parsed only once; later rows with the same text reuse the cached
    // index, including -1 for unreadable or out-of-range dates.
    auto [day, fresh] = dayOfDate.try_emplace(date, -1);
    ChartDate recorded;
    if (fresh && RecordedDay(date, &recorded)) {
      // before is the number of days from the recorded day to today; with kChartDays 7, a row from
      // two days back gets index 4, and future or older days stay -1.
      const auto before = (last - DayNumber(recorded)).count();
      if (before >= 0 && before < kChartDays)
        day->second = kChartDays - 1 - static_cast<int>(before);
    }
    // Days count every row whose group name is served, whether or not its inviter is credited.
    if (day->second >= 0) ++chart.perDay[day->second];
    const std::string inviter = ShownName(storedInviter), invitee = ShownName(storedInvitee);
    for (size_t g : found->second) {
      GroupCount& count = counts[g];
      // Skips unread groups and inviters who are not members by shown name.
      if (!count.memberData || count.members.count(inviter) == 0) continue;
      auto [seen, first] = count.present.try_emplace(invitee, false);
      if (first) seen->second = count.memberData->Contains(invitee);
      if (seen->second) ++count.valid[inviter];
    }
    // Returning true, here and for rows of other groups, keeps the walk going.
    return true;
  });

  // The ranking's rows: each name once per group, counts added up over the groups.
  std::vector<std::string> names;
  std::unordered_map<std::string, int> totals;
  for (size_t g = 0; g < groups.size(); ++g) {
    std::unordered_set<std::string> counted;
    for (const std::string& name : groups[g].memberNames) {
      // A name listed twice in one group adds that group's count only once; counted compares raw
      // names, while valid is keyed by shown name.
      if (!counted.insert(name).second) continue;
      auto [total, fresh] = totals.try_emplace(name, 0);
      // names keeps first-seen order across groups, and that order decides ties.
      if (fresh) names.push_back(name);
      auto valid = counts[g].valid.find(ShownName(name));
      if (valid != counts[g].valid.end()) total->second += valid->second;
    }
  }
  std::vector<std::string> cells;
  cells.reserve(names.size());
  for (const std::string& name : names) cells.push_back(std::to_string(totals[name]));
  // Totals are passed to the list sort as text so that ties follow its order; in descending order,
  // equal totals come out in reverse first-seen order.
  for (int row : SortedRowOrder(cells, SortCompare::kNumeric, SortDirection::kDescending)) {
    const int valid = totals[names[row]];
    // In the descending order, the first total of zero ends the list, and so does reaching
    // kChartInviters entries.
    if (valid <= 0 || static_cast<int>(chart.top.size()) >= kChartInviters) break;
    chart.top.push_back({names[row], valid});
  }
  return chart;
}

// With no service, or when a group's member list comes back empty, the group is passed on with no
// names and no data, so CountInvitations sets membersRead to false.
InvitationChart CountInvitationsForChart(InvitationStore& store, ChatService* service,
                                         const std::vector<ChartGroup>& groups,
                                         const ChartDate& today, std::string scope) {
  std::vector<ChartGroupMembers> read;
  for (const ChartGroup& group : groups) {
    ChartGroupMembers members{group.name, {}, {}};
    if (service != nullptr) {
      for (const MemberInfo& member : service->GetGroupMembers(group.userName)) {
        members.memberNames.push_back(member.DisplayName);
      }
      // Member data is requested only when names came back.
      if (!members.memberNames.empty())
        members.memberData = service->GetMemberNames(group.userName);
    }
    read.push_back(std::move(members));
  }
  return CountInvitations(store, read, today, std::move(scope));
}

}  // namespace qunbot
