/*
 * Remembers message ids in a bounded set so redelivered messages are recognised; the deque keeps
 * arrival order for eviction and the set answers lookups.
 */
#include "robot/session/handled_messages.h"

#include <algorithm>
#include <charconv>

namespace qunbot {
namespace {

// The id's value when it is a decimal number that fits, else its 64-bit FNV-1a hash.
std::uint64_t IdKey(const std::string& id) {
  std::uint64_t value = 0;
  const char* end = id.data() + id.size();
  auto [ptr, ec] = std::from_chars(id.data(), end, value);
  // "1234" keys as 1234; "12a", "-5" or a number too large for 64 bits falls to the hash.
  if (ec == std::errc() && ptr == end) return value;
  std::uint64_t hash = 14695981039346656037ULL;
  for (unsigned char c : id) hash = (hash ^ c) * 1099511628211ULL;
  return hash;
}

bool IsId(const std::string& id) { return !id.empty() && id != "0"; }

}  // namespace

// A capacity of 0 is raised to 1.
HandledMessages::HandledMessages(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

bool HandledMessages::FirstSight(const std::string& msgId, const std::string& newMsgId) {
  const std::string& id = IsId(newMsgId) ? newMsgId : msgId;
  if (!IsId(id)) return true;
  const std::uint64_t key = IdKey(id);
  std::lock_guard<std::mutex> lock(mutex_);
  // Eviction follows first sight: with capacity 2, ids A, B, C drop A, and A seen again then
  // counts as new.
  if (!known_.insert(key).second) return false;
  order_.push_back(key);
  if (order_.size() > capacity_) {
    known_.erase(order_.front());
    order_.pop_front();
  }
  return true;
}

std::size_t HandledMessages::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return order_.size();
}

}  // namespace qunbot
