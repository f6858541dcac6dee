/*
 * Keeps a bounded queue of messages in position order and answers cursor queries over it. Each Add
 * hands out the next position after `start`, and the deque stays sorted, which lets After
 * binary-search it. Acknowledge and MarkAnswered only move their own cursors, clamped to the head,
 * and Waiting counts the kept messages past the answered cursor. The two MessagePositionOf
 * overloads take key 1 out of a sync key, given either as JSON or as "1_650|2_651" text.
 */
#include "sim/sync_history.h"

#include <algorithm>
#include <charconv>

namespace qunbot::sim {

// The bound is raised to at least 1, so a zero bound still keeps the newest message.
SyncHistory::SyncHistory(std::size_t bound, long long start)
    : bound_(std::max<std::size_t>(bound, 1)), head_(start), acknowledged_(start), answered_(start) {}

void SyncHistory::Add(Json entry) {
  // Pre-increment: with start 10, the first message gets position 11 and head_ becomes 11.
  kept_.push_back({++head_, std::move(entry)});
  while (kept_.size() > bound_) kept_.pop_front();
}

SyncHistory::Batch SyncHistory::After(long long after) const {
  Batch batch;
  // When nothing follows `after`, this clamped value is what is returned; with head 15 and after
  // 20, last is 15.
  batch.last = std::min(after, head_);
  // This finds the first entry whose position is above `after`, which works because positions
  // ascend; a key older than the oldest kept message starts at the oldest.
  auto first = std::upper_bound(kept_.begin(), kept_.end(), after,
                                [](long long p, const Entry& e) { return p < e.position; });
  for (auto it = first; it != kept_.end(); ++it) {
    batch.messages.push_back(&it->message);
    batch.last = it->position;
  }
  return batch;
}

void SyncHistory::Acknowledge(long long position) { acknowledged_ = std::min(position, head_); }

// This cursor never moves backwards, unlike the acknowledged one.
void SyncHistory::MarkAnswered(long long position) { answered_ = std::max(answered_, std::min(position, head_)); }

std::size_t SyncHistory::Waiting() const { return After(answered_).messages.size(); }

std::optional<long long> MessagePositionOf(const Json& syncKey) {
  if (!syncKey.is_object() || !syncKey.contains("List") || !syncKey["List"].is_array()) return std::nullopt;
  for (const Json& pair : syncKey["List"]) {
    if (!pair.is_object() || !pair.contains("Key") || !pair.contains("Val")) continue;
    if (pair["Key"].is_number_integer() && pair["Key"].get<long long>() == 1 && pair["Val"].is_number_integer()) {
      return pair["Val"].get<long long>();
    }
  }
  return std::nullopt;
}

std::optional<long long> MessagePositionOf(const std::string& syncKeyText) {
  std::size_t start = 0;
  while (start < syncKeyText.size()) {
    std::size_t end = syncKeyText.find('|', start);
    if (end == std::string::npos) end = syncKeyText.size();
    // Only a segment that begins exactly with "1_" is read; "12_5" does not match.
    if (syncKeyText.compare(start, 2, "1_") == 0) {
      long long value = 0;
      const char* first = syncKeyText.data() + start + 2;
      const char* last = syncKeyText.data() + end;
      auto [ptr, ec] = std::from_chars(first, last, value);
      // The whole segment after "1_" must be digits: "1_" alone, "1_6x" and values out of range
      // are skipped, and the search goes on to the next segment.
      if (ec == std::errc() && ptr == last && first != last) return value;
    }
    // This steps past the '|'; after the last segment, start passes the size and the loop ends.
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace qunbot::sim
