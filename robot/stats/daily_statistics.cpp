/*
 * Counts each (day, group name) in memory under mutex_ and writes the counts to the store in
 * Flush. Flush copies the changed tallies, names their talkers outside the lock, and adds the
 * copies to the stored rows through the store's update callback. It then subtracts what it wrote
 * from the live tallies, so counts made during a flush wait for the next one. The stored text
 * columns are written by CountLines and read back by ReadCountLines.
 */
#include "robot/stats/daily_statistics.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "net/local_clock.h"
#include "net/local_text_codec.h"
#include "net/text_helpers.h"
#include "storage/invitation_store.h"

namespace qunbot {
namespace {

const char kSeparator[] = "：";
const char kLineBreak[] = "\r\n";
constexpr size_t kColumnCharacters = 255;

// A name on one line: its CR and LF become spaces.
std::string OneLine(std::string name) {
  // Without this, ReadCountLines would split such a name across lines, and the part before the
  // break, having no count, would be skipped.
  std::replace_if(name.begin(), name.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return name;
}

// Sums repeated names, since a stored text can list the same name on two lines.
std::map<std::string, int> AsMap(const std::vector<std::pair<std::string, int>>& pairs) {
  std::map<std::string, int> counts;
  for (const auto& [name, count] : pairs) counts[name] += count;
  return counts;
}

}  // namespace

const char* RemovalRuleLabel(RemovalRule rule) {
  switch (rule) {
    case RemovalRule::kInvitation:
      return "非管理员拉人";
    case RemovalRule::kLink:
      return "发链接";
    case RemovalRule::kPicture:
      return "发图片";
    case RemovalRule::kQrCode:
      return "发二维码";
    case RemovalRule::kKickCommand:
      return "口令踢人";
    case RemovalRule::kKeyword:
      return "关键字";
    case RemovalRule::kLength:
      return "字数";
    case RemovalRule::kFlood:
      return "刷屏";
    case RemovalRule::kBlacklist:
      return "黑名单";
    case RemovalRule::kOperator:
      return "手动移除";
    case RemovalRule::kNone:
      break;
  }
  return "其他";
}

std::string DayOf(std::time_t moment) {
  std::tm local{};
  ToLocalTime(moment, &local);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday);
  return text;
}

// Each line costs its UTF-16 length, plus 2 for the "\r\n" before it. The first line that does not
// fit ends the text, so every later entry is dropped too. Lines of 100 and 150 units use 252 and
// fit; a third line of 5 would reach 259 and is left out.
std::string CountLines(const std::vector<std::pair<std::string, int>>& counts) {
  std::string text;
  size_t characters = 0;
  for (const auto& [name, count] : counts) {
    const std::string line = OneLine(name) + kSeparator + std::to_string(count);
    const size_t more = LocalToUtf16(line).size() + (text.empty() ? 0 : 2);
    if (characters + more > kColumnCharacters) break;
    if (!text.empty()) text += kLineBreak;
    text += line;
    characters += more;
  }
  return text;
}

// Splits the text at "\r\n" and takes the count after the last separator, so a name that contains
// the separator survives. A line whose count part is empty, or is not read whole by from_chars, is
// skipped.
std::vector<std::pair<std::string, int>> ReadCountLines(const std::string& text) {
  std::vector<std::pair<std::string, int>> pairs;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(kLineBreak, start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    start = end + 2;
    const size_t at = FindLastText(line, kSeparator);
    if (at == std::string_view::npos) continue;
    const std::string_view digits = line.substr(at + sizeof kSeparator - 1);
    int count = 0;
    const auto [rest, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
    if (digits.empty() || error != std::errc() || rest != digits.data() + digits.size()) continue;
    pairs.emplace_back(std::string(line.substr(0, at)), count);
  }
  return pairs;
}

// The map already comes in name order and the sort is stable, so equal counts stay in name order.
std::vector<std::pair<std::string, int>> Largest(const std::map<std::string, int>& counts,
                                                 size_t limit) {
  std::vector<std::pair<std::string, int>> sorted(counts.begin(), counts.end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  if (sorted.size() > limit) sorted.resize(limit);
  return sorted;
}

DailyStatistics::Tally& DailyStatistics::At(std::time_t now, const std::string& groupName) {
  Tally& tally = tallies_[Key(DayOf(now), groupName)];
  tally.changed = true;
  return tally;
}

void DailyStatistics::CountMessage(std::time_t now, const std::string& group,
                                   const std::string& groupName, const std::string& sender) {
  std::lock_guard<std::mutex> lock(mutex_);
  Tally& tally = At(now, groupName);
  ++tally.messages;
  // A message without a sender counts toward messages only.
  if (!sender.empty()) ++tally.talkers[{group, sender}];
}

void DailyStatistics::CountJoins(std::time_t now, const std::string& groupName, int joins) {
  std::lock_guard<std::mutex> lock(mutex_);
  At(now, groupName).joins += joins;
}

void DailyStatistics::CountRemoval(std::time_t now, const std::string& groupName,
                                   RemovalRule rule) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++At(now, groupName).removals[static_cast<int>(rule)];
}

bool DailyStatistics::Pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::any_of(tallies_.begin(), tallies_.end(),
                     [](const auto& entry) { return entry.second.changed; });
}

void DailyStatistics::LearnName(const std::string& group, const std::string& userName,
                                const std::string& name) {
  if (userName.empty() || name.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  names_[group][userName] = name;
}

std::string DailyStatistics::Flush(InvitationStore& store, std::time_t now, const Namer& names) {
  // flushing_ lets only one flush run at a time, since the subtraction at the end takes away
  // exactly what this flush wrote. mutex_ is held only for short spans, so counting goes on while
  // the namer and the store run.
  std::lock_guard<std::mutex> one(flushing_);
  std::map<Key, Tally> taken;  // what this flush writes: the changed tallies as they stand
  std::map<std::string, std::vector<std::string>> unnamed;  // by group user name
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [key, tally] : tallies_) {
      if (!tally.changed) continue;
      taken.emplace(key, tally);
      for (const auto& [member, count] : tally.talkers) {
        const auto& [group, user] = member;
        const auto known = names_.find(group);
        if (known == names_.end() || !known->second.contains(user)) unnamed[group].push_back(user);
      }
    }
  }
  if (taken.empty()) return "";
  if (names) {
    for (auto& [group, users] : unnamed) {
      if (group.empty()) continue;
      std::map<std::string, std::string> found = names(group, users);
      // A member the list does not name (gone from the group) is not asked about again: "" until
      // a rule names him.
      for (const std::string& user : users) found.emplace(user, "");
      std::lock_guard<std::mutex> lock(mutex_);
      // merge moves in only the users that names_[group] lacks. A name LearnName stored during the
      // call therefore wins over the namer's answer and over the "" placeholder.
      names_[group].merge(found);
    }
  }
  std::map<Key, std::map<std::string, int>> talkersByName;
  bool someUnnamed = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [key, tally] : taken) {
      auto& byName = talkersByName[key];
      for (const auto& [member, count] : tally.talkers) {
        const auto known = names_.find(member.first);
        // A talker with no entry yet sets someUnnamed and is left out of this write; a talker
        // named "" is dropped.
        if (known == names_.end() || !known->second.contains(member.second)) {
          someUnnamed = true;
        } else if (const std::string& name = known->second.at(member.second); !name.empty()) {
          byName[name] += count;
        }
      }
    }
  }
  std::vector<InvitationStore::Day> keys;
  for (const auto& [key, tally] : taken) keys.push_back(key);
  std::map<Key, std::map<std::string, int>> bases;
  std::string why;
  const bool stored = store.UpdateStatistics(keys, [&](StatisticsRow& row) {
    const Key key(row.day, row.group);
    const Tally& tally = taken.at(key);
    // Messages, joins and removals are counts not yet written, so they add to whatever the row
    // already holds.
    row.messages += tally.messages;
    row.joins += tally.joins;
    std::map<std::string, int> byRule = AsMap(ReadCountLines(row.byRule));
    for (int rule = 0; rule < kRemovalRules; ++rule) {
      if (tally.removals[rule] == 0) continue;
      row.removals += tally.removals[rule];
      byRule[RemovalRuleLabel(static_cast<RemovalRule>(rule))] += tally.removals[rule];
    }
    // The rule column is rewritten whole from the stored counts plus this flush's counts, with at
    // most one line per rule.
    row.byRule = CountLines(Largest(byRule, kRemovalRules));
    // Talkers are this run's totals rather than deltas, so they are added to a base read only
    // once. With a stored A：5 and a count of 3, the row gets A：8. A later count of 4 adds to the
    // same 5 and gives 9, where rereading the row would give 12.
    std::map<std::string, int> base =
        tally.baseRead ? tally.base : AsMap(ReadCountLines(row.talkers));
    std::map<std::string, int> merged = base;
    for (const auto& [name, count] : talkersByName[key]) merged[name] += count;
    row.talkers = CountLines(Largest(merged, kTopTalkers));
    bases[key] = std::move(base);
  }, &why);
  if (!stored) return why;
  const std::string today = DayOf(now);
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [key, written] : taken) {
    Tally& tally = tallies_[key];
    // Subtracting rather than zeroing keeps the counts that arrived between the copy and now.
    tally.messages -= written.messages;
    tally.joins -= written.joins;
    for (int rule = 0; rule < kRemovalRules; ++rule) tally.removals[rule] -= written.removals[rule];
    if (!tally.baseRead) {
      tally.base = std::move(bases[key]);
      tally.baseRead = true;
    }
    const bool counted = tally.messages != 0 || tally.joins != 0 ||
                         std::any_of(tally.removals.begin(), tally.removals.end(),
                                     [](int n) { return n != 0; }) ||
                         tally.talkers != written.talkers;
    // Without a namer, one unnamed talker anywhere keeps every taken tally pending, so a later
    // flush can write him once LearnName has named him.
    tally.changed = counted || (someUnnamed && !names);
    // Today's tally stays even when fully written, because its talkers are running totals and its
    // base must not be read again.
    if (!tally.changed && key.first != today) tallies_.erase(key);
  }
  // Names are kept while a tally counts their member (also across a new login, which gives
  // members new user names: the old ones still name this run's counts).
  for (auto group = names_.begin(); group != names_.end();) {
    std::erase_if(group->second, [&](const auto& entry) {
      return std::none_of(tallies_.begin(), tallies_.end(), [&](const auto& tally) {
        return tally.second.talkers.contains({group->first, entry.first});
      });
    });
    // erase returns the next group, so the loop moves on either way.
    group = group->second.empty() ? names_.erase(group) : std::next(group);
  }
  return "";
}

}  // namespace qunbot
