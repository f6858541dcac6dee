// What the operator serves, kept across runs: the ticked groups and the admins, by group name and
// member name (user names change at every login, names do not).
//
// ServedListsKeeper holds, while the program runs, the lists as last kept (loaded from or saved to
// the run folder) and the entries that stay kept without being attached to the lists since the
// last login (reattach_served.h says which), so that a failed contact load or an ambiguous name
// does not forget them; the lists' ticks and admin rows plus those entries are what is saved.
//
// Threads: any; one mutex guards the fields. No failure modes.
#ifndef QUNBOT_ROBOT_STATE_SERVED_LISTS_H_
#define QUNBOT_ROBOT_STATE_SERVED_LISTS_H_

#include <mutex>
#include <string>
#include <vector>

namespace qunbot {

struct AdminName {
  std::string group;   // the group's name (群名称)
  std::string member;  // the admin's name in the group (群昵称)
  bool operator==(const AdminName&) const = default;
};

struct ServedLists {
  std::vector<std::string> groups;  // names of the ticked groups (a name twice: two groups of that name)
  std::vector<AdminName> admins;
  bool operator==(const ServedLists&) const = default;
};

// `shown` (what the lists show now) followed by every entry of `kept` that `shown` lacks.
ServedLists MergeServedLists(const ServedLists& shown, const ServedLists& kept);

class ServedListsKeeper {
 public:
  // The lists as last loaded or saved.
  ServedLists Kept() const;
  // After a load or a save: the lists on disk now.
  void SetKept(ServedLists lists);
  // Entries not attached to the lists now; all kept ones until a login has attached them.
  ServedLists Unattached() const;
  void SetUnattached(ServedLists lists);
  // A new group list is coming: nothing kept is attached until it has been re-attached.
  void DetachAll();

 private:
  mutable std::mutex mutex_;
  ServedLists kept_;        // guarded by mutex_
  ServedLists unattached_;  // guarded by mutex_
};

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_STATE_SERVED_LISTS_H_
