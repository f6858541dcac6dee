// FloodWatch: how many messages each member sent in each group lately, for the flood rule
// (刷屏条数 messages in 刷屏秒数 seconds).
//
// Count() notes one message and says whether the member has now sent more than `limit` messages
// within the last `seconds` seconds; when so, the member's count starts again, so one burst is one
// offence. Only the last `limit` + 1 times within the window are kept for a member, and at most
// kMaxMembers members are watched: when that many are, those silent for the whole window are
// forgotten (and, when all spoke within it, the half silent longest), so the memory stays bounded
// however many members write.
//
// Threads: any; one mutex. No failure modes.
#ifndef QUNBOT_ROBOT_MODERATION_FLOOD_WATCH_H_
#define QUNBOT_ROBOT_MODERATION_FLOOD_WATCH_H_

#include <cstddef>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace qunbot {

class FloodWatch {
 public:
  static constexpr std::size_t kMaxMembers = 20000;

  // `group`, `member`: user names; `now`: seconds since the epoch. `limit` and `seconds` above 0.
  bool Count(const std::string& group, const std::string& member, std::time_t now, int limit,
             int seconds);
  std::size_t Watched() const;

 private:
  struct Member {
    std::deque<std::time_t> times;  // oldest first, within the window
  };
  void ForgetSilent(std::time_t now, int seconds);

  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, Member> members_;  // guarded by mutex_
};

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_MODERATION_FLOOD_WATCH_H_
