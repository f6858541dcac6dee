// RobotModel: the robot's state in one place, and the changes it tells its views about.
//
// It holds the settings, the group, member and admin lists, the own names (RobotState), and what
// the views show beside them: the log, the details box `编辑框_公告`, the caption, the QR picture,
// the connection's status line, the database's fault and the three timers' intervals. Rules read a
// Snapshot (one consistent copy) and write their effects here: log lines, balloons, the alert
// sound, counters, rows. Views (the window, the terminal, later the web console) edit it through
// the same calls the core uses and learn of every change through Subscribe.
//
// Change notifications: after each change, every listener is called with a Change on the thread
// that made the change, in the order of subscription, with no lock of the model's state held. A
// listener must return quickly, never wait for another thread (the window posts the change to its
// own thread) and never change the model; it may read it. One listener is called by one thread at a
// time. A change that changes nothing is not announced.
//
// Threads: every method may be called from any thread. One mutex guards the state; it is never held
// while a listener, the log sink, the service or the store is called. No failure modes: a row id
// that is gone is ignored.
#ifndef QUNBOT_ROBOT_STATE_ROBOT_MODEL_H_
#define QUNBOT_ROBOT_STATE_ROBOT_MODEL_H_

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "robot/state/robot_state.h"

namespace qunbot {

// The window's timers: `时钟1` (sync check), `时钟2` (minute tick), `时钟3` (session refresh).
enum class RobotTimer { kSyncCheck, kMinute, kRefresh };
inline constexpr int kTimerCount = 3;
// "时钟1", "时钟2", "时钟3".
const char* TimerName(RobotTimer timer);

enum class ChangeKind {
  kSetting,    // `setting` changed
  kGroupSetting,  // the own value of `setting` of the group named `text` changed (set or dropped)
  kGroups,     // the group list (rows, ticks or counters)
  kMembers,    // the member list
  kAdmins,     // the admin list
  kRemovals,   // the removal list
  kBlacklist,  // the blacklist
  kOwnNames,   // the account's own names
  kLog,        // `text`: one whole line appended to the log
  kDetails,    // the details box's text was replaced
  kBalloon,    // `title`, `text`, `number` = kind (1 information, 2 warning)
  kSound,      // the alert sound
  kTrayIcon,   // `text`: the notification-area icon's tip (after the first login)
  kCaption,    // the window's caption
  kQrPicture,  // the QR picture: `number` 1 for a login code, 0 for the scanning account's avatar or none
  kStatus,     // the connection's status line
  kTimer,      // `timer`'s interval, `number` ms (0: stopped)
  kNotice,     // `text`: a notice for the operator ("友情提示"); nobody waits for it
  kQuestion,   // `text`: a yes/no question, `number` its id; answered through Robot::Answer
  kOperatorIdle,  // the last queued operator command has finished
  kDatabaseFault,  // `text`: what is wrong with the database ("" once it works again)
};

struct Change {
  ChangeKind kind;
  std::string text{};  // (initialised, so a designated initializer may leave them out)
  std::string title{};
  int number = 0;
  Setting setting = Setting::kKeywordKick;
  RobotTimer timer = RobotTimer::kSyncCheck;
};

using ChangeListener = std::function<void(const Change&)>;

class RobotModel {
 public:
  RobotModel();
  RobotModel(const RobotModel&) = delete;
  RobotModel& operator=(const RobotModel&) = delete;

  // Returns an id for Unsubscribe. Once Unsubscribe has returned, the listener is not running and
  // is not called again (Unsubscribe waits for a call under way on another thread).
  int Subscribe(ChangeListener listener);
  void Unsubscribe(int id);

  // --- Reads ---
  RobotState Snapshot() const;
  Settings CurrentSettings() const;
  std::string OwnNickName() const;
  std::string OwnUserName() const;
  std::string LogText() const;  // every line so far, "\r\n"-ended
  // The log from byte `offset` on (a view that has shown `offset` bytes appends this).
  std::string LogSince(size_t offset) const;
  std::string Details() const;
  std::string Caption() const;
  std::string QrPicture() const;
  std::string StatusText() const;
  int TimerInterval(RobotTimer timer) const;
  // What is wrong with the database, shown until it is mended; "" while it works.
  std::string DatabaseFault() const;

  // --- Settings ---
  void SetOn(Setting setting, bool on);
  void SetText(Setting setting, std::string text);
  // A group's own values (robot/state/setting.h): ignored for a setting that takes none.
  void SetGroupOn(const std::string& group, Setting setting, bool on);
  void SetGroupText(const std::string& group, Setting setting, std::string text);
  // Drops the group's own value of `setting`, or all its own values; the common ones count again.
  void ClearGroupValue(const std::string& group, Setting setting);
  void ClearGroupValues(const std::string& group);
  // The common values and every group's own values.
  void ReplaceSettings(const Settings& settings);

  // --- Lists ---
  // New rows get fresh ids (the ids given are ignored).
  void ReplaceGroups(std::vector<GroupRow> rows);
  void TickGroup(RowId id, bool ticked);
  void TickGroups(const std::vector<RowId>& ids);  // ticks these rows (others keep their ticks)
  void SetGroupCounters(RowId id, const std::string& total, const std::string& sinceLast);
  void ReplaceMembers(std::vector<MemberRow> rows);
  void TickMember(RowId id, bool ticked);
  void DeleteMember(RowId id);
  // Deletes every member row of user `userName` in group `groupId` (after a removal).
  void DropMemberRows(const std::string& groupId, const std::string& userName);
  // Keeps only the rows for which `keep` holds, numbered as before.
  void FilterMembers(const std::function<bool(const MemberRow&)>& keep);
  void ReplaceAdmins(std::vector<AdminRow> rows);
  void AppendAdmin(AdminRow row);
  void TickAdmin(RowId id, bool ticked);
  void DeleteAdmin(RowId id);

  // The newest removals, newest first (the list shows the first kShownRemovals), and one more.
  void ReplaceRemovals(std::vector<RemovedRow> rows);
  void AddRemoval(RemovedRow row);
  // The blacklist: a member's entry in a group (the same group and the same member name) is
  // replaced by a newer one; rows keep their ids.
  void ReplaceBlacklist(std::vector<BlacklistRow> rows);
  void AddToBlacklist(BlacklistRow row);
  void TickBlacklistRow(RowId id, bool ticked);
  // Takes the rows off the list; those numbered after them are numbered again.
  void RemoveFromBlacklist(const std::vector<RowId>& ids);

  // --- Names ---
  void SetOwnNames(const std::string& nickName, const std::string& userName);
  void SetOwnUserName(const std::string& userName);

  // --- What the views show beside the state ---
  // Appends a whole line (time and "\r\n" included), shown one line with its names shown
  // (ShownName: emoji markup as the emoji; VisibleText: a CR, LF or control character inside it
  // becomes visible). The log sink (the running log on disk) gets
  // it first; a message the sink returns is appended after the line as a line of its own.
  void AppendLog(const std::string& line);
  // LogLine(text): the time, one blank, `text` (which carries its own "\r\n").
  void Log(const std::string& text);
  void SetLogSink(std::function<std::string(const std::string& line)> sink);
  void SetDetails(std::string text);
  void Balloon(const std::string& title, const std::string& text, int kind);
  void Sound();
  void AddTrayIcon(const std::string& tip);
  void SetCaption(const std::string& caption);
  // A login QR code to scan (`loginCode`), or the scanning account's avatar; empty bytes: none.
  void ShowQrPicture(std::string bytes, bool loginCode);
  // Once logged in: a login code still shown (the login went through without a scan report, so
  // no avatar replaced it) goes; an avatar stays.
  void DropLoginCode();
  void SetStatus(const std::string& text);
  void SetDatabaseFault(const std::string& text);
  void SetTimerInterval(RobotTimer timer, int milliseconds);
  void Notice(const std::string& text);
  // Announces anything else (questions, idleness) to the listeners.
  void Announce(const Change& change);

 private:
  template <typename F>
  void Edit(ChangeKind kind, F&& edit);
  // Runs `edit` on the settings under the lock; announces `group`'s `setting` when it changed.
  template <typename F>
  void EditGroup(const std::string& group, Setting setting, F&& edit);
  void Notify(const Change& change);

  mutable std::mutex mutex_;
  RobotState state_;                 // guarded by mutex_
  std::string log_, details_, caption_, picture_, status_, databaseFault_;  // guarded by mutex_
  bool pictureIsCode_ = false;                                                // guarded by mutex_
  std::array<int, kTimerCount> timers_{};                   // guarded by mutex_
  RowId nextRowId_ = 1;                                      // guarded by mutex_
  std::function<std::string(const std::string&)> logSink_;  // guarded by mutex_

  struct Listener {
    ChangeListener call;
    std::recursive_mutex calling;  // held while `call` runs
    bool active = true;            // guarded by calling
  };
  std::mutex listenersMutex_;
  std::vector<std::pair<int, std::shared_ptr<Listener>>> listeners_;  // guarded by listenersMutex_
  int nextListener_ = 1;                                                    // guarded by listenersMutex_
};

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_STATE_ROBOT_MODEL_H_
