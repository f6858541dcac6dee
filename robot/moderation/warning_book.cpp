/*
 * Records offence times per (group, member) under one mutex. After Offend or Forget changes the
 * book, Changed fetches the callback under the mutex and calls it unlocked.
 */
#include "robot/moderation/warning_book.h"

namespace qunbot {

int WarningBook::Offend(const std::string& group, const std::string& member, std::time_t now) {
  int count;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::time_t>& times = offences_[{group, member}];
    // Old offences are pruned here: with now = 100000, times at or before 13600 fall outside the
    // 86400-second window.
    std::erase_if(times, [&](std::time_t t) { return t <= now - kWindowSeconds; });
    times.push_back(now);
    count = static_cast<int>(times.size());
  }
  // Called after the lock is released, because Changed locks the mutex again.
  Changed();
  return count;
}

void WarningBook::Forget(const std::string& group, const std::string& member) {
  bool had;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    had = offences_.erase({group, member}) > 0;
  }
  // A member with no entry changes nothing, so no callback.
  if (had) Changed();
}

std::vector<WarningEntry> WarningBook::Entries(std::time_t now) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<WarningEntry> entries;
  for (const auto& [key, times] : offences_) {
    WarningEntry entry{key.first, key.second, {}};
    for (std::time_t t : times) {
      // Entries filters by time without pruning the stored lists.
      if (t > now - kWindowSeconds) entry.times.push_back(t);
    }
    if (!entry.times.empty()) entries.push_back(std::move(entry));
  }
  return entries;
}

void WarningBook::Replace(const std::vector<WarningEntry>& entries) {
  std::lock_guard<std::mutex> lock(mutex_);
  offences_.clear();
  for (const WarningEntry& entry : entries) {
    if (!entry.times.empty()) offences_[{entry.group, entry.member}] = entry.times;
  }
}

void WarningBook::SetOnChange(std::function<void()> onChange) {
  std::lock_guard<std::mutex> lock(mutex_);
  onChange_ = std::move(onChange);
}

void WarningBook::Changed() {
  std::function<void()> onChange;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A copy of the callback, so it runs unlocked.
    onChange = onChange_;
  }
  if (onChange) onChange();
}

}  // namespace qunbot
