// HandledMessages: the robot's bounded memory of the messages it has handled, so that a message
// the service delivers again (a sync sent with an older key after a reply that was never read,
// overlapping syncs, a new login) is not acted on twice: no second notice, welcome or row.
//
// A message is known by its NewMsgId, or by its MsgId where it has no NewMsgId ("" and "0" count
// as none); a message with neither is always new. The memory holds the newest kCapacity ids and
// forgets the oldest first: 50,000 ids are an hour and a half at the message loop's fastest pace
// (a message every 100 ms) and days of a busy group's traffic, in about 3 MB. Ids are kept as
// 64-bit numbers: a decimal id as its value, any other text by a 64-bit hash of it.
//
// Threads: any thread; one mutex guards the memory. Nothing fails.
#ifndef QUNBOT_ROBOT_SESSION_HANDLED_MESSAGES_H_
#define QUNBOT_ROBOT_SESSION_HANDLED_MESSAGES_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_set>

namespace qunbot {

class HandledMessages {
 public:
  static constexpr std::size_t kCapacity = 50000;

  explicit HandledMessages(std::size_t capacity = kCapacity);

  // True when the message was not seen before; from now on it is remembered. False when it was.
  bool FirstSight(const std::string& msgId, const std::string& newMsgId);
  // How many ids are remembered.
  std::size_t Size() const;

 private:
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::deque<std::uint64_t> order_;          // guarded by mutex_; oldest first
  std::unordered_set<std::uint64_t> known_;  // guarded by mutex_; the ids in order_
};

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_SESSION_HANDLED_MESSAGES_H_
