// MemberRosters: the members each served group had when the robot last looked, by the group's user
// name, so that a join notice's invitees can be told from older members of the same name: the
// newcomers are the members of the list fetched for the notice that the roster lacks.
//
// A roster is set at the loop's start of a round for a group that needs one and has none
// (PrimeRosters: before the sync that may bring a join, so the newcomers are not in it yet) and
// grows by the newcomers each join notice accounts for (the invitees it names), so that notices
// handled one after the other in one batch each find their own newcomers; newcomers no notice
// named stay new for the notices after. It is forgotten when a join notice passes without a fetch
// (it would no longer say who was there before) and at a new login (user names change).
//
// Threads: any; one mutex. No failure modes.
#ifndef QUNBOT_ROBOT_MODERATION_MEMBER_ROSTER_H_
#define QUNBOT_ROBOT_MODERATION_MEMBER_ROSTER_H_

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "robot/session/chat_service.h"

namespace qunbot {

struct RobotContext;

class MemberRosters {
 public:
  // The user names of the group's members as last seen; nullopt when the robot has no roster.
  std::optional<std::set<std::string>> Get(const std::string& group) const;
  void Set(const std::string& group, const std::vector<MemberInfo>& members);
  // Adds members to the group's roster (none when it has no roster).
  void Add(const std::string& group, const std::vector<MemberInfo>& members);
  void Forget(const std::string& group);
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::set<std::string>> rosters_;  // guarded by mutex_
};

// The members of `current` that `before` lacks, the newest first (the service lists members in
// the order they joined); none when there is no `before`.
std::vector<MemberInfo> Newcomers(const std::vector<MemberInfo>& current,
                                  const std::optional<std::set<std::string>>& before);

// For each name, the newest newcomer that carries it (as the name the group shows or as its
// nickname) and was not taken for an earlier name; nullopt where there is none.
std::vector<std::optional<MemberInfo>> NewcomersNamed(const std::vector<MemberInfo>& newcomers,
                                                      const std::vector<std::string>& names);

// Fetches the members of every ticked group that needs a roster (its 非管理员拉人秒踢 or
// 黑名单自动踢 is on) and has none. Run by the message loop before it syncs; a group whose members
// cannot be fetched stays without one.
void PrimeRosters(RobotContext& context, ChatService& service);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_MODERATION_MEMBER_ROSTER_H_
