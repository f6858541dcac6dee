// WarningBook: the offences of each member in each group within the last 24 hours, for the
// warnings before a removal (警告次数). Members are known by the group's name and the name the
// group shows them under, as they stay across logins; the book is kept in the run folder
// (robot/files/moderation_file.h) so that counts survive a restart.
//
// Threads: any; one mutex, never held while `onChange` runs (on the thread that changed the book,
// after each change). No failure modes.
#ifndef QUNBOT_ROBOT_MODERATION_WARNING_BOOK_H_
#define QUNBOT_ROBOT_MODERATION_WARNING_BOOK_H_

#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace qunbot {

struct WarningEntry {
  std::string group;               // the group's name
  std::string member;              // the name the group shows
  std::vector<std::time_t> times;  // the offences, oldest first
  bool operator==(const WarningEntry&) const = default;
};

class WarningBook {
 public:
  static constexpr std::time_t kWindowSeconds = 24 * 60 * 60;

  // Notes an offence at `now` (seconds since the epoch); returns the member's offences within the
  // window, this one included.
  int Offend(const std::string& group, const std::string& member, std::time_t now);
  // Forgets the member's offences in the group (after a removal).
  void Forget(const std::string& group, const std::string& member);
  // The members with offences within the window before `now`, and those offences.
  std::vector<WarningEntry> Entries(std::time_t now) const;
  void Replace(const std::vector<WarningEntry>& entries);
  void SetOnChange(std::function<void()> onChange);

 private:
  void Changed();

  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::vector<std::time_t>>
      offences_;                    // guarded by mutex_
  std::function<void()> onChange_;  // guarded by mutex_
};

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_MODERATION_WARNING_BOOK_H_
