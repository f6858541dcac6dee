// DailyStatistics: each served group's figures of each day — messages, joins, removals by the rule
// that made them, and the members who wrote most — counted in memory as they happen and written
// to `群统计` (InvitationStore::UpdateStatistics) in batches: at each minute's tick and at close.
//
// Counting is cheap: a lock, a map lookup and an addition; nothing is read or written then. A day
// is the local date (of the injected clock) at the moment of the count, "2026-05-09".
//
// Writing (Flush) adds the counts not yet written to the stored row of each (day, group), so rows
// of an earlier run of the same day, or of another robot, keep theirs. The members who wrote most
// are counted by the name the group shows them with: this run's counts (by user name, named
// through `names` when given; a member not named yet waits for a flush that can name him, one the
// group's list lacks — he left and no rule named him — is left out) added to the stored list of
// that day as this run first read it. A member who fell out of an earlier run's ten starts again
// from 0. Names stay known while their member's counts are in memory (a new login's new user names
// do not unname the old ones). A flush that fails keeps its counts for the next one; a day other
// than today leaves memory once written.
//
// Stored texts: 移除明细 and 发言最多 are lines "名字：数" (the count after the last "：", lines
// joined by "\r\n", the largest first), cut at a whole line to what a column holds; a name's line
// breaks become spaces.
//
// Threads: any; one mutex, never held across a call of the store or of `names`.
#ifndef QUNBOT_ROBOT_STATS_DAILY_STATISTICS_H_
#define QUNBOT_ROBOT_STATS_DAILY_STATISTICS_H_

#include <array>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "robot/robot_counters.h"

namespace qunbot {

class InvitationStore;

inline constexpr int kTopTalkers = 10;

// The word 移除明细 and the chart use for a rule: "关键字", "发链接", … ("其他" for kNone).
const char* RemovalRuleLabel(RemovalRule rule);
// "2026-05-09" for the local date of `moment`.
std::string DayOf(std::time_t moment);

// Lines "名字：数" for the pairs, in the order given, as many whole lines as fit 255 characters.
std::string CountLines(const std::vector<std::pair<std::string, int>>& counts);
// The pairs of such lines (a line without "：" and a count is skipped).
std::vector<std::pair<std::string, int>> ReadCountLines(const std::string& text);
// The `limit` largest, ties by name.
std::vector<std::pair<std::string, int>> Largest(const std::map<std::string, int>& counts, size_t limit);

class DailyStatistics {
 public:
  // Names the members of a group (by its user name) that `userNames` lists: user name → the
  // name the group shows; a member it cannot name is left out. May ask the service.
  using Namer = std::function<std::map<std::string, std::string>(
      const std::string& groupUserName, const std::vector<std::string>& userNames)>;

  // `group` is the group's user name, `groupName` its name (as 微信群 holds it).
  void CountMessage(std::time_t now, const std::string& group, const std::string& groupName,
                    const std::string& sender);
  void CountJoins(std::time_t now, const std::string& groupName, int joins);
  void CountRemoval(std::time_t now, const std::string& groupName, RemovalRule rule);
  // Whether counts wait to be written.
  bool Pending() const;
  // The name the group shows a member with, learnt where a rule knows it (a removed member is
  // no longer in the group's list when the next flush names the talkers).
  void LearnName(const std::string& group, const std::string& userName, const std::string& name);

  // Writes the counts not yet written; `names` (may be empty) names new talkers. "" when all
  // was written (or nothing waited), else why not (the counts wait for the next flush).
  std::string Flush(InvitationStore& store, std::time_t now, const Namer& names = {});

 private:
  struct Tally {
    int messages = 0, joins = 0;  // not yet written
    std::array<int, kRemovalRules> removals{};
    // This run's counts (all of them) by the group's user name and the member's: both change
    // with each login.
    std::map<std::pair<std::string, std::string>, int> talkers;
    bool changed = false;                // counts wait to be written
    bool baseRead = false;               // `base` holds the stored list of earlier runs
    std::map<std::string, int> base;     // by name
  };
  using Key = std::pair<std::string, std::string>;  // day, group's name

  Tally& At(std::time_t now, const std::string& groupName);  // requires mutex_

  mutable std::mutex mutex_;
  std::map<Key, Tally> tallies_;                                          // guarded by mutex_
  std::map<std::string, std::map<std::string, std::string>> names_;      // guarded by mutex_
  std::mutex flushing_;  // one flush at a time
};

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_STATS_DAILY_STATISTICS_H_
