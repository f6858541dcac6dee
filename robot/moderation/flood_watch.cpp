#include "robot/moderation/flood_watch.h"

#include <algorithm>
#include <vector>

namespace qunbot {

bool FloodWatch::Count(const std::string& group, const std::string& member, std::time_t now,
                       int limit, int seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (members_.size() >= kMaxMembers) ForgetSilent(now, seconds);
  std::deque<std::time_t>& times = members_[{group, member}].times;
  times.push_back(now);
  while (!times.empty() && times.front() <= now - seconds) times.pop_front();
  // The window never needs more than limit + 1 times.
  while (times.size() > static_cast<std::size_t>(limit) + 1) times.pop_front();
  if (times.size() <= static_cast<std::size_t>(limit)) return false;
  members_.erase({group, member});
  return true;
}

std::size_t FloodWatch::Watched() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return members_.size();
}

// Requires mutex_. Drops the members silent for the whole window; when all have spoken within
// it, the half that spoke least lately.
void FloodWatch::ForgetSilent(std::time_t now, int seconds) {
  std::erase_if(members_,
                [&](const auto& entry) { return entry.second.times.back() <= now - seconds; });
  if (members_.size() < kMaxMembers) return;
  std::vector<std::time_t> last;
  for (const auto& [key, member] : members_) last.push_back(member.times.back());
  std::nth_element(last.begin(), last.begin() + last.size() / 2, last.end());
  const std::time_t cut = last[last.size() / 2];
  std::erase_if(members_, [&](const auto& entry) { return entry.second.times.back() <= cut; });
}

}  // namespace qunbot
