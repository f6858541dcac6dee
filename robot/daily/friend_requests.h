// FriendRequests: the friend requests that came while automatic acceptance was off, waiting for
// the operator to accept or ignore them (in memory for this run; a request's ticket is good for
// one session only). At most kKept are kept; the oldest goes first.
//
// Threads: any; one mutex. No failure modes: an id that is gone gives nullopt.
#ifndef QUNBOT_ROBOT_DAILY_FRIEND_REQUESTS_H_
#define QUNBOT_ROBOT_DAILY_FRIEND_REQUESTS_H_

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qunbot {

struct PendingFriendRequest {
  int id = 0;
  std::string userName;  // the requester's user name (for the acceptance)
  std::string ticket;
  std::string name;  // the requester's name as it came
  std::string text;  // the request's own words
  std::string time;  // NowText when it came
};

class FriendRequests {
 public:
  static constexpr size_t kKept = 500;
  // Keeps a request and returns its id; a new request of the same user replaces the older one.
  int Add(PendingFriendRequest request);
  // Oldest first.
  std::vector<PendingFriendRequest> List() const;
  // Takes the request off the list.
  std::optional<PendingFriendRequest> Take(int id);

 private:
  mutable std::mutex mutex_;
  std::deque<PendingFriendRequest> requests_;  // guarded by mutex_
  int nextId_ = 1;                             // guarded by mutex_
};

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_DAILY_FRIEND_REQUESTS_H_
