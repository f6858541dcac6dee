/*
 * Keeps each group's member user names under one mutex and derives join-notice newcomers from
 * them. Get hands out a copy, Set replaces a roster, and Add only grows one that exists. Newcomers
 * compares a fetched list against a copy from Get, and NewcomersNamed matches the notice's names
 * to those newcomers. PrimeRosters fills missing rosters for groups whose invite or blacklist rule
 * is on.
 */
#include "robot/moderation/member_roster.h"

#include "robot/robot_context.h"

namespace qunbot {

std::optional<std::set<std::string>> MemberRosters::Get(const std::string& group) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto roster = rosters_.find(group);
  if (roster == rosters_.end()) return std::nullopt;
  // A copy, so the caller reads it without holding the mutex.
  return roster->second;
}

void MemberRosters::Set(const std::string& group, const std::vector<MemberInfo>& members) {
  std::set<std::string> names;
  for (const MemberInfo& member : members) names.insert(member.UserName);
  std::lock_guard<std::mutex> lock(mutex_);
  rosters_[group] = std::move(names);
}

void MemberRosters::Add(const std::string& group, const std::vector<MemberInfo>& members) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto roster = rosters_.find(group);
  // A group without a roster gets none from Add, so a forgotten roster is never rebuilt from
  // newcomers alone.
  if (roster == rosters_.end()) return;
  for (const MemberInfo& member : members) roster->second.insert(member.UserName);
}

void MemberRosters::Forget(const std::string& group) {
  std::lock_guard<std::mutex> lock(mutex_);
  rosters_.erase(group);
}

void MemberRosters::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  rosters_.clear();
}

std::vector<MemberInfo> Newcomers(const std::vector<MemberInfo>& current,
                                  const std::optional<std::set<std::string>>& before) {
  std::vector<MemberInfo> newcomers;
  // Without a roster no one can be told apart from older members, so no one counts as new.
  if (!before) return newcomers;
  // Walking backwards puts the most recent joiner first.
  for (auto member = current.rbegin(); member != current.rend(); ++member) {
    if (before->count(member->UserName) == 0) newcomers.push_back(*member);
  }
  return newcomers;
}

std::vector<std::optional<MemberInfo>> NewcomersNamed(const std::vector<MemberInfo>& newcomers,
                                                      const std::vector<std::string>& names) {
  std::vector<std::optional<MemberInfo>> found;
  std::set<std::string> taken;
  for (const std::string& name : names) {
    found.emplace_back();
    for (const MemberInfo& newcomer : newcomers) {
      const bool named = newcomer.DisplayName == name || newcomer.NickName == name;
      // `taken` lets each newcomer answer one name only: for the names "A", "A" and two newcomers
      // shown as "A", each name gets a different member.
      if (named && taken.insert(newcomer.UserName).second) {
        found.back() = newcomer;
        break;
      }
    }
  }
  return found;
}

void PrimeRosters(RobotContext& context, ChatService& service) {
  const RobotState state = context.model.Snapshot();
  for (const GroupRow& row : state.groups) {
    if (!row.ticked || row.userName.empty()) continue;
    const Settings& settings = state.settings;
    if (!settings.On(Setting::kInviteForbid, row.name) &&
        !settings.On(Setting::kBlacklistKick, row.name))
      continue;
    // A group that already has a roster is not fetched again.
    if (context.rosters.Get(row.userName)) continue;
    for (int attempt = 0; attempt < 2; ++attempt) {
      const std::vector<MemberInfo> members = service.GetGroupMembers(row.userName);
      // An empty member list counts as a failed fetch, so it is tried once more and then the group
      // is left without a roster.
      if (members.empty()) continue;
      context.rosters.Set(row.userName, members);
      break;
    }
  }
}

}  // namespace qunbot
