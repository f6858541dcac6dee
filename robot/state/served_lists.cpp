/*
 * Merges the lists the window shows with the lists kept on disk, and holds the kept lists and the
 * entries not yet reattached behind one mutex. Each accessor copies a whole ServedLists in or out
 * under that lock.
 */
#include "robot/state/served_lists.h"

#include <algorithm>

namespace qunbot {

// Duplicates within `shown` stay, but each kept entry is looked up in `shown` only. So shown {A}
// with kept {A, B} gives {A, B}, while shown {} with kept {B, B} gives {B, B}.
ServedLists MergeServedLists(const ServedLists& shown, const ServedLists& kept) {
  ServedLists merged = shown;
  for (const std::string& group : kept.groups) {
    if (std::find(shown.groups.begin(), shown.groups.end(), group) == shown.groups.end()) {
      merged.groups.push_back(group);
    }
  }
  for (const AdminName& admin : kept.admins) {
    if (std::find(shown.admins.begin(), shown.admins.end(), admin) == shown.admins.end()) {
      merged.admins.push_back(admin);
    }
  }
  return merged;
}

ServedLists ServedListsKeeper::Kept() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return kept_;
}

void ServedListsKeeper::SetKept(ServedLists lists) {
  std::lock_guard<std::mutex> lock(mutex_);
  kept_ = std::move(lists);
}

ServedLists ServedListsKeeper::Unattached() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return unattached_;
}

void ServedListsKeeper::SetUnattached(ServedLists lists) {
  std::lock_guard<std::mutex> lock(mutex_);
  unattached_ = std::move(lists);
}

void ServedListsKeeper::DetachAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  unattached_ = kept_;
}

}  // namespace qunbot
