// SyncHistory: the service's message cursor. Every message gets a position when it is queued; a
// sync answers the messages after the position its key names and hands back a key for the last
// one it includes, so an old key gets the same messages again.
//
// The history keeps the newest `bound` messages; older ones are forgotten, so a key older than
// the history gets only what is still kept. The acknowledged position is what the client's keys
// say it has seen: it follows each key sent, backwards too. The answered position is the newest
// one any answer has carried.
//
// Internal to qb_sim. Not thread-safe: ChatSim::Impl guards it with its one mutex. Never fails.
#ifndef QUNBOT_SIM_SYNC_HISTORY_H_
#define QUNBOT_SIM_SYNC_HISTORY_H_

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "sim/reply_layout.h"

namespace qunbot::sim {

class SyncHistory {
 public:
  // `start`: the position before the first message.
  SyncHistory(std::size_t bound, long long start);

  // Queues a message at the next position; forgets the oldest beyond the bound.
  void Add(Json entry);

  struct Batch {
    std::vector<const Json*> messages;  // valid until the next Add
    long long last = 0;                 // position of the last one; `after` when none
  };
  // The kept messages after `after` (a position beyond the newest counts as the newest).
  Batch After(long long after) const;

  void Acknowledge(long long position);  // clamped to the newest position
  void MarkAnswered(long long position);  // an answer carried the messages up to `position`
  long long Acknowledged() const { return acknowledged_; }
  long long Answered() const { return answered_; }
  long long Head() const { return head_; }
  std::size_t Kept() const { return kept_.size(); }
  // Kept messages after the answered position: not carried by any answer yet.
  std::size_t Waiting() const;

 private:
  struct Entry {
    long long position;
    Json message;
  };
  std::size_t bound_;
  long long head_;
  long long acknowledged_;
  long long answered_;
  std::deque<Entry> kept_;  // oldest first, positions ascending
};

// Key 1 of a sync key list given as JSON ({"Count":…,"List":[{"Key":1,"Val":…},…]}); none when
// the list has no Key 1 or is missing.
std::optional<long long> MessagePositionOf(const Json& syncKey);
// Key 1 of a sync key in its text form ("1_650|2_651"); none when absent.
std::optional<long long> MessagePositionOf(const std::string& syncKeyText);

}  // namespace qunbot::sim

#endif  // QUNBOT_SIM_SYNC_HISTORY_H_
