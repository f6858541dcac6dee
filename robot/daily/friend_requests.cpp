/*
 * Keeps the pending friend requests in a deque, oldest at the front. Ids come from a counter that
 * starts at 1 and only grows, so an id is never given twice in a run.
 */
#include "robot/daily/friend_requests.h"

#include <algorithm>

namespace qunbot {

int FriendRequests::Add(PendingFriendRequest request) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An older request from the same user is dropped. The new one gets a fresh id and goes to the
  // back, so the old id no longer finds anything.
  std::erase_if(requests_, [&](const PendingFriendRequest& r) { return r.userName == request.userName; });
  request.id = nextId_++;
  requests_.push_back(std::move(request));
  // Each Add adds one request, so at most one is over the limit. The 501st drops the oldest.
  if (requests_.size() > kKept) requests_.pop_front();
  return requests_.back().id;
}

std::vector<PendingFriendRequest> FriendRequests::List() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {requests_.begin(), requests_.end()};
}

std::optional<PendingFriendRequest> FriendRequests::Take(int id) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = std::find_if(requests_.begin(), requests_.end(),
                               [&](const PendingFriendRequest& r) { return r.id == id; });
  if (it == requests_.end()) return std::nullopt;
  // Take removes the request, so a second Take with the same id gives nullopt.
  PendingFriendRequest request = std::move(*it);
  requests_.erase(it);
  return request;
}

}  // namespace qunbot
