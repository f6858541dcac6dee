/*
 * Keeps the robot's state and the texts shown beside it behind one mutex, and tells subscribed
 * listeners of each change. Every writer follows the same path: change the guarded fields under
 * mutex_, note whether anything differed, release the lock, then call Notify with a Change.
 * Listeners therefore run with no state lock held and may read the model. Edit and EditGroup wrap
 * this path for list and per-group edits, and the removal list and blacklist are changed through
 * EditShared on a copy. Listeners sit in their own list under listenersMutex_, and row ids for
 * every list come from the one counter nextRowId_.
 */
#include "robot/state/robot_model.h"

#include <algorithm>

#include "net/display_text.h"
#include "robot/files/log_line.h"

namespace qunbot {
namespace {

// Linear search for the first row with this id; nullptr when none. The pointer is used only while
// the caller holds mutex_ and before the vector changes.
template <typename Row>
Row* FindRow(std::vector<Row>& rows, RowId id) {
  auto it = std::find_if(rows.begin(), rows.end(), [&](const Row& row) { return row.id == id; });
  return it == rows.end() ? nullptr : &*it;
}

// Ticks or unticks the row; true when it changed.
template <typename Row>
bool TickRow(std::vector<Row>& rows, RowId id, bool ticked) {
  // An unknown id and a row already in the wanted state both report no change, so Edit announces
  // nothing.
  Row* row = FindRow(rows, id);
  if (row == nullptr || row->ticked == ticked) return false;
  row->ticked = ticked;
  return true;
}

// Gives the rows fresh ids and puts them in place of `rows`; true unless both are empty.
template <typename Row>
bool ReplaceRows(std::vector<Row>& rows, std::vector<Row> fresh, RowId& nextId) {
  // With nextId 5 and three fresh rows, the rows get ids 5, 6 and 7 and nextId becomes 8. Because
  // the counter is shared by all lists, an id never repeats across lists.
  if (fresh.empty() && rows.empty()) return false;
  for (Row& row : fresh) row.id = nextId++;
  rows = std::move(fresh);
  return true;
}

template <typename Row>
bool EraseRows(std::vector<Row>& rows, const std::function<bool(const Row&)>& gone) {
  // std::erase_if returns how many rows went, so this is true when at least one row matched.
  return std::erase_if(rows, gone) > 0;
}

void NumberBlacklist(std::vector<BlacklistRow>& rows) {
  // Numbers are 1-based decimal strings in list order: the third row gets "3". Callers renumber
  // after any insert or removal so the numbers stay gapless.
  for (size_t i = 0; i < rows.size(); ++i) rows[i].number = std::to_string(i + 1);
}

// The group's name travels in `text`, as ChangeKind::kGroupSetting expects.
Change GroupSettingChange(const std::string& group, Setting setting) {
  Change change{};
  change.kind = ChangeKind::kGroupSetting;
  change.text = group;
  change.setting = setting;
  return change;
}

}  // namespace

// Maps each list to the name of the window control that shows it; an out-of-range value gives "".
const char* ListName(RobotList list) {
  switch (list) {
    case RobotList::kGroups: return "超级列表框_微信群";
    case RobotList::kMembers: return "超级列表框_群成员";
    case RobotList::kAdmins: return "超级列表框_管理员";
    case RobotList::kRemovals: return "超级列表框_移除记录";
    case RobotList::kBlacklist: return "超级列表框_黑名单";
  }
  return "";
}

const char* TimerName(RobotTimer timer) {
  switch (timer) {
    case RobotTimer::kSyncCheck: return "时钟1";
    case RobotTimer::kMinute: return "时钟2";
    case RobotTimer::kRefresh: return "时钟3";
  }
  return "";
}

// The initial intervals are in RobotTimer order, so index 0 is kSyncCheck, left at 0, which the
// kTimer change reads as stopped.
RobotModel::RobotModel() : caption_("云雀淘客微信群机器人……升级版1.3"), status_("连接状态：未登录") {
  // The intervals the window's timers have when it opens.
  timers_ = {0, 60000, 6000};
}

int RobotModel::Subscribe(ChangeListener listener) {
  std::lock_guard<std::mutex> lock(listenersMutex_);
  const int id = nextListener_++;
  // The entry is held by shared_ptr so that Notify's copy keeps it alive even if Unsubscribe
  // erases it from listeners_ meanwhile.
  auto entry = std::make_shared<Listener>();
  entry->call = std::move(listener);
  listeners_.emplace_back(id, std::move(entry));
  return id;
}

void RobotModel::Unsubscribe(int id) {
  // The entry is moved out under listenersMutex_, but the wait on `calling` happens after that
  // lock is released, so Notify on other threads is not blocked while we wait.
  std::shared_ptr<Listener> gone;
  {
    std::lock_guard<std::mutex> lock(listenersMutex_);
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
      if (it->first != id) continue;
      gone = std::move(it->second);
      listeners_.erase(it);
      break;
    }
  }
  if (!gone) return;
  // A recursive mutex lets a listener unsubscribe itself from inside its own call without
  // deadlocking, since that thread already holds `calling`.
  std::lock_guard<std::recursive_mutex> wait(gone->calling);  // a call under way ends first
  // Notify may still hold a copy of this entry; clearing `active` under `calling` makes that copy
  // skip the call.
  gone->active = false;
}

void RobotModel::Notify(const Change& change) {
  std::vector<std::shared_ptr<Listener>> listeners;
  {
    std::lock_guard<std::mutex> lock(listenersMutex_);
    // The entries are copied so that no listenersMutex_ is held during calls, which lets a
    // listener subscribe or unsubscribe without deadlock.
    for (const auto& entry : listeners_) listeners.push_back(entry.second);
  }
  for (const auto& listener : listeners) {
    std::lock_guard<std::recursive_mutex> calling(listener->calling);
    if (listener->active) listener->call(change);
  }
}

void RobotModel::Announce(const Change& change) { Notify(change); }

template <typename F>
void RobotModel::Edit(ChangeKind kind, F&& edit) {
  bool changed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // `edit` returns whether it changed anything; only then is a Change of `kind` sent, after the
    // lock is released.
    changed = edit(state_);
  }
  if (changed) Notify({kind});
}

// --- Reads ---

RobotState RobotModel::Snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

Settings RobotModel::CurrentSettings() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_.settings;
}

std::string RobotModel::OwnNickName() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_.ownNickName;
}

std::string RobotModel::OwnUserName() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_.ownUserName;
}

std::string RobotModel::LogText() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

std::string RobotModel::LogSince(size_t offset) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // An offset at or past the end, for example one a view kept from a longer log, yields an empty
  // string rather than throwing.
  return offset < log_.size() ? log_.substr(offset) : std::string();
}

std::string RobotModel::Details() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return details_;
}

std::string RobotModel::Caption() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return caption_;
}

std::string RobotModel::QrPicture() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return picture_;
}

std::string RobotModel::StatusText() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_;
}

std::string RobotModel::DatabaseFault() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return databaseFault_;
}

int RobotModel::TimerInterval(RobotTimer timer) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The enum's three values index the three-element array directly.
  return timers_[static_cast<int>(timer)];
}

// --- Settings ---

void RobotModel::SetOn(Setting setting, bool on) {
  bool changed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    changed = state_.settings.SetOn(setting, on);
  }
  // Settings::SetOn reports whether the value differed, so setting a value to what it already is
  // sends nothing.
  if (changed) Notify({.kind = ChangeKind::kSetting, .setting = setting});
}

void RobotModel::SetText(Setting setting, std::string text) {
  bool changed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    changed = state_.settings.SetText(setting, std::move(text));
  }
  if (changed) Notify({.kind = ChangeKind::kSetting, .setting = setting});
}

template <typename F>
void RobotModel::EditGroup(const std::string& group, Setting setting, F&& edit) {
  bool changed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    changed = edit(state_.settings);
  }
  if (changed) Notify(GroupSettingChange(group, setting));
}

void RobotModel::SetGroupOn(const std::string& group, Setting setting, bool on) {
  EditGroup(group, setting, [&](Settings& settings) { return settings.SetOwnOn(group, setting, on); });
}

void RobotModel::SetGroupText(const std::string& group, Setting setting, std::string text) {
  EditGroup(group, setting, [&](Settings& settings) { return settings.SetOwnText(group, setting, std::move(text)); });
}

void RobotModel::ClearGroupValue(const std::string& group, Setting setting) {
  EditGroup(group, setting, [&](Settings& settings) { return settings.ClearOwn(group, setting); });
}

void RobotModel::ClearGroupValues(const std::string& group) {
  // One notification goes out for each own value actually dropped; a group without own values
  // causes none.
  for (const SettingSpec& spec : SettingTable()) ClearGroupValue(group, spec.id);
}

void RobotModel::ReplaceSettings(const Settings& settings) {
  std::vector<Setting> changed;
  std::vector<std::pair<std::string, Setting>> changedOwn;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Settings& mine = state_.settings;
    for (const SettingSpec& spec : SettingTable()) {
      // Check-box settings copy the flag, all others the text; the return value says whether the
      // mine side changed.
      const bool differs = spec.kind == SettingKind::kCheckBox ? mine.SetOn(spec.id, settings.On(spec.id))
                                                               : mine.SetText(spec.id, settings.Text(spec.id));
      if (differs) changed.push_back(spec.id);
    }
    // Every group that has own values on either side: each own value set, changed or dropped.
    std::vector<std::string> groups = mine.GroupsWithOwnValues();
    for (const std::string& group : settings.GroupsWithOwnValues()) groups.push_back(group);
    for (const std::string& group : groups) {
      for (const SettingSpec& spec : SettingTable()) {
        const GroupValues* theirs = settings.Own(group);
        const auto value = theirs == nullptr ? GroupValues::const_iterator() : theirs->find(spec.id);
        bool differs;
        if (theirs == nullptr || value == theirs->end()) {
          // A value missing on their side is dropped on ours; ClearOwn returns false when we had
          // none either.
          differs = mine.ClearOwn(group, spec.id);
        } else {
          differs = spec.kind == SettingKind::kCheckBox ? mine.SetOwnOn(group, spec.id, value->second.on)
                                                        : mine.SetOwnText(group, spec.id, value->second.text);
        }
        if (differs) changedOwn.emplace_back(group, spec.id);
      }
    }
  }
  // Notifications wait until the lock is gone; common settings are announced before group values.
  for (Setting setting : changed) Notify({.kind = ChangeKind::kSetting, .setting = setting});
  for (const auto& [group, setting] : changedOwn) Notify(GroupSettingChange(group, setting));
}

// --- Lists ---

void RobotModel::ReplaceGroups(std::vector<GroupRow> rows) {
  Edit(ChangeKind::kGroups, [&](RobotState& state) {
    ReplaceRows(state.groups, std::move(rows), nextRowId_);
    return true;  // a new group list is announced even when it is empty again
  });
}

void RobotModel::TickGroup(RowId id, bool ticked) {
  Edit(ChangeKind::kGroups, [&](RobotState& state) { return TickRow(state.groups, id, ticked); });
}

void RobotModel::TickGroups(const std::vector<RowId>& ids) {
  Edit(ChangeKind::kGroups, [&](RobotState& state) {
    bool changed = false;
    for (RowId id : ids) {
      GroupRow* row = FindRow(state.groups, id);
      // Chained assignment sets the tick and records the change in one step; rows already ticked
      // or ids not found leave `changed` untouched.
      if (row != nullptr && !row->ticked) changed = row->ticked = true;
    }
    return changed;
  });
}

void RobotModel::SetGroupCounters(RowId id, const std::string& total, const std::string& sinceLast) {
  Edit(ChangeKind::kGroups, [&](RobotState& state) {
    GroupRow* row = FindRow(state.groups, id);
    // Both counters equal to what is shown counts as no change, so no kGroups notice is sent.
    if (row == nullptr || (row->total == total && row->sinceLast == sinceLast)) return false;
    row->total = total;
    row->sinceLast = sinceLast;
    return true;
  });
}

void RobotModel::ReplaceMembers(std::vector<MemberRow> rows) {
  Edit(ChangeKind::kMembers, [&](RobotState& state) { return ReplaceRows(state.members, std::move(rows), nextRowId_); });
}

void RobotModel::TickMember(RowId id, bool ticked) {
  Edit(ChangeKind::kMembers, [&](RobotState& state) { return TickRow(state.members, id, ticked); });
}

void RobotModel::DeleteMember(RowId id) {
  Edit(ChangeKind::kMembers, [&](RobotState& state) {
    return EraseRows<MemberRow>(state.members, [&](const MemberRow& row) { return row.id == id; });
  });
}

void RobotModel::DropMemberRows(const std::string& groupId, const std::string& userName) {
  Edit(ChangeKind::kMembers, [&](RobotState& state) {
    return EraseRows<MemberRow>(state.members, [&](const MemberRow& row) {
      return row.userName == userName && row.groupId == groupId;
    });
  });
}

void RobotModel::FilterMembers(const std::function<bool(const MemberRow&)>& keep) {
  Edit(ChangeKind::kMembers, [&](RobotState& state) {
    return EraseRows<MemberRow>(state.members, [&](const MemberRow& row) { return !keep(row); });
  });
}

void RobotModel::ReplaceAdmins(std::vector<AdminRow> rows) {
  Edit(ChangeKind::kAdmins, [&](RobotState& state) { return ReplaceRows(state.admins, std::move(rows), nextRowId_); });
}

void RobotModel::AppendAdmin(AdminRow row) {
  Edit(ChangeKind::kAdmins, [&](RobotState& state) {
    // The admin takes the next id from the shared counter; any id it came with is overwritten.
    row.id = nextRowId_++;
    state.admins.push_back(std::move(row));
    return true;
  });
}

void RobotModel::TickAdmin(RowId id, bool ticked) {
  Edit(ChangeKind::kAdmins, [&](RobotState& state) { return TickRow(state.admins, id, ticked); });
}

void RobotModel::DeleteAdmin(RowId id) {
  Edit(ChangeKind::kAdmins, [&](RobotState& state) {
    return EraseRows<AdminRow>(state.admins, [&](const AdminRow& row) { return row.id == id; });
  });
}

// The shared lists change by a fresh copy: the snapshots taken before keep theirs.
template <typename Row, typename F>
bool EditShared(SharedRows<Row>& shared, F&& edit) {
  // The copy is edited and only swapped in when `edit` reports a change; on false the shared rows
  // stay as they were.
  std::vector<Row> rows = shared.rows();
  if (!edit(rows)) return false;
  shared = SharedRows<Row>(std::move(rows));
  return true;
}

void RobotModel::ReplaceRemovals(std::vector<RemovedRow> rows) {
  // Truncation happens before the lock is taken: with a cap of 50 and 60 rows given, rows 51 to 60
  // never reach the state.
  if (rows.size() > kShownRemovals) rows.resize(kShownRemovals);
  Edit(ChangeKind::kRemovals, [&](RobotState& state) {
    return EditShared(state.removals, [&](auto& shown) { return ReplaceRows(shown, std::move(rows), nextRowId_); });
  });
}

void RobotModel::AddRemoval(RemovedRow row) {
  Edit(ChangeKind::kRemovals, [&](RobotState& state) {
    return EditShared(state.removals, [&](auto& shown) {
      row.id = nextRowId_++;
      // The newest removal goes first; once the list is over the cap, the oldest at the end is
      // dropped.
      shown.insert(shown.begin(), std::move(row));
      if (shown.size() > kShownRemovals) shown.pop_back();
      return true;
    });
  });
}

void RobotModel::ReplaceBlacklist(std::vector<BlacklistRow> rows) {
  // Numbering before the lock is safe because `rows` is still the caller's own copy.
  NumberBlacklist(rows);
  Edit(ChangeKind::kBlacklist, [&](RobotState& state) {
    return EditShared(state.blacklist, [&](auto& list) { return ReplaceRows(list, std::move(rows), nextRowId_); });
  });
}

void RobotModel::AddToBlacklist(BlacklistRow row) {
  Edit(ChangeKind::kBlacklist, [&](RobotState& state) {
    return EditShared(state.blacklist, [&](auto& list) {
      // An older entry for the same group and member is removed before the new one is appended.
      // With three rows, replacing the second leaves the new row last, numbered "3".
      std::erase_if(list, [&](const BlacklistRow& old) { return old.group == row.group && old.member == row.member; });
      row.id = nextRowId_++;
      list.push_back(std::move(row));
      NumberBlacklist(list);
      return true;
    });
  });
}

void RobotModel::TickBlacklistRow(RowId id, bool ticked) {
  Edit(ChangeKind::kBlacklist, [&](RobotState& state) {
    return EditShared(state.blacklist, [&](auto& list) { return TickRow(list, id, ticked); });
  });
}

void RobotModel::RemoveFromBlacklist(const std::vector<RowId>& ids) {
  Edit(ChangeKind::kBlacklist, [&](RobotState& state) {
    return EditShared(state.blacklist, [&](auto& list) {
      const bool removed = std::erase_if(list, [&](const BlacklistRow& row) {
                             return std::find(ids.begin(), ids.end(), row.id) != ids.end();
                           }) > 0;
      // Renumbering only on removal keeps the numbers gapless: removing row 2 of 4 turns the old
      // "3" and "4" into "2" and "3".
      if (removed) NumberBlacklist(list);
      return removed;
    });
  });
}

// --- Names ---

void RobotModel::SetOwnNames(const std::string& nickName, const std::string& userName) {
  Edit(ChangeKind::kOwnNames, [&](RobotState& state) {
    // Both names equal to the stored ones is no change and sends nothing.
    if (state.ownNickName == nickName && state.ownUserName == userName) return false;
    state.ownNickName = nickName;
    state.ownUserName = userName;
    return true;
  });
}

void RobotModel::SetOwnUserName(const std::string& userName) {
  Edit(ChangeKind::kOwnNames, [&](RobotState& state) {
    if (state.ownUserName == userName) return false;
    state.ownUserName = userName;
    return true;
  });
}

// --- Beside the state ---

void RobotModel::SetLogSink(std::function<std::string(const std::string& line)> sink) {
  std::lock_guard<std::mutex> lock(mutex_);
  logSink_ = std::move(sink);
}

void RobotModel::AppendLog(const std::string& text) {
  // One line whatever a name in it holds: every name in its shown form (an emoji as the emoji),
  // and what could steer a terminal or start a line of its own in a visible form
  // (net/display_text.h), in the box, on the disk and in every view.
  const bool ended = text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
  const std::string line =
      VisibleText(ShownName(std::string_view(text).substr(0, text.size() - (ended ? 2 : 0)))) +
      (ended ? "\r\n" : "");
  std::function<std::string(const std::string&)> sink;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The sink is copied under the lock and called without it, so it may take time or call back
    // into the model.
    sink = logSink_;
  }
  // On the disk first, so a line the operator has seen is never lost.
  const std::string trouble = sink ? sink(line) : std::string();
  // Each text is appended and announced separately: first the line, then, if the sink returned a
  // message, that message made into its own timed line; an empty message adds nothing.
  for (const std::string& text : {line, trouble.empty() ? std::string() : LogLine(trouble)}) {
    if (text.empty()) continue;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      log_ += text;
    }
    Notify({.kind = ChangeKind::kLog, .text = text});
  }
}

void RobotModel::Log(const std::string& text) { AppendLog(LogLine(text)); }

void RobotModel::SetDetails(std::string text) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    details_ = std::move(text);
  }
  // Unlike the caption or status, details are announced even when the text is the same.
  Notify({ChangeKind::kDetails});
}

void RobotModel::Balloon(const std::string& title, const std::string& text, int kind) {
  // Balloon, Sound, AddTrayIcon and Notice store nothing; they only pass the Change to listeners.
  Notify({.kind = ChangeKind::kBalloon, .text = text, .title = title, .number = kind});
}

void RobotModel::Sound() { Notify({ChangeKind::kSound}); }

void RobotModel::AddTrayIcon(const std::string& tip) { Notify({.kind = ChangeKind::kTrayIcon, .text = tip}); }

void RobotModel::SetCaption(const std::string& caption) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // An unchanged caption returns before any notice; SetStatus and SetDatabaseFault follow the
    // same rule.
    if (caption_ == caption) return;
    caption_ = caption;
  }
  Notify({.kind = ChangeKind::kCaption, .text = caption});
}

void RobotModel::ShowQrPicture(std::string bytes, bool loginCode) {
  // Empty bytes never count as a login code, so DropLoginCode later has nothing to clear for them.
  const bool code = loginCode && !bytes.empty();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    picture_ = std::move(bytes);
    pictureIsCode_ = code;
  }
  Notify({.kind = ChangeKind::kQrPicture, .number = code ? 1 : 0});
}

void RobotModel::DropLoginCode() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only a login code is cleared; an avatar or an empty picture leaves the state and the views
    // untouched.
    if (!pictureIsCode_) return;
    picture_.clear();
    pictureIsCode_ = false;
  }
  Notify({.kind = ChangeKind::kQrPicture, .number = 0});
}

void RobotModel::SetStatus(const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (status_ == text) return;
    status_ = text;
  }
  Notify({.kind = ChangeKind::kStatus, .text = text});
}

void RobotModel::SetDatabaseFault(const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (databaseFault_ == text) return;
    databaseFault_ = text;
  }
  Notify({.kind = ChangeKind::kDatabaseFault, .text = text, .title = {}});
}

void RobotModel::SetTimerInterval(RobotTimer timer, int milliseconds) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The enum value indexes the array; there is no check that the interval is non-negative.
    timers_[static_cast<int>(timer)] = milliseconds;
  }
  // Announced also when unchanged: a view restarts the timer from now, as setting it does.
  Notify({.kind = ChangeKind::kTimer, .number = milliseconds, .timer = timer});
}

void RobotModel::Notice(const std::string& text) { Notify({.kind = ChangeKind::kNotice, .text = text}); }

}  // namespace qunbot
