// InvitationStore: the robot's one database, `数据库.mdb` in the run folder, with the tables
// `邀请记录` (邀请人, 被邀请人, 微信群, 日期) and `智能回复` (问题, 答案), and `移除记录`
// (时间, 微信群, 群成员, 规则, 消息), which is made when the first removal is recorded
// (storage/removal_record.cpp), and `群统计` (日期, 微信群, 消息, 入群, 移除, 移除明细, 发言最多),
// made when the first statistics are written (storage/group_statistics.cpp). The operator lists,
// adds, changes and deletes the rows of `智能回复` through it (storage/reply_record.cpp).
//
// The store opens the file once for the whole run and reads and writes it through the Jet 4 file
// engine of storage/jet. Rows are addressed by their 0-based position in the table's natural order
// (the order a table scan meets them); columns by name, so a table whose columns an operator put
// in another order, or to which he added columns, is read and written right (a column it lacks
// reads as empty; columns the store does not know get null). Names are stored exactly as received.
//
// Threads: every method may be called from any thread. One mutex guards every operation, a whole
// walk included, so a visitor must not call the store (it would deadlock) and a visitor running on
// a worker must not wait for the window thread.
//
// Other processes: every operation holds the database file's lock (storage/jet/file_lock.h), shared
// for counts and walks, exclusive for inserts and deletes, so another robot or jetdb writing the
// same file loses nothing and is never seen half-way. An operation that cannot get the lock within
// a few seconds fails like any other (an insert then returns false).
//
// Failures: a failed count reads 0, a failed read gives empty texts, a walk says whether it
// covered its rows, an insert whether its row is stored. What is wrong with the database is kept as
// the store's fault, for the operator: a file the engine refuses (empty, not Jet 4, shorter than
// its pages say, damaged where a walk or a write met it), a file that is missing, an insert that
// failed (a full disk, another program holding the lock too long). A refused or missing file
// leaves the store closed and is never written; every later operation first tries to open the
// file again, so a file the operator mended or put back is used from then on. The fault is
// cleared by an open that succeeds and, for a failed insert, by the next insert that succeeds;
// the fault listener hears every change of it. Nothing here creates a database except the first
// open of a run folder without one.
//
// Texts are local text (net/local_text_codec.h); the file holds their exact UTF-16, so every
// character is stored and read back as it came.
#ifndef QUNBOT_STORAGE_INVITATION_STORE_H_
#define QUNBOT_STORAGE_INVITATION_STORE_H_

#include <filesystem>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qunbot {

namespace jet {
class Database;
class FileLockGuard;
struct TableDef;
enum class LockKind;
}  // namespace jet
class TextColumns;

// How the store reaches the operator on the first start, without knowing the window.
struct StoreReporter {
  // A modal notice with an OK button; returns when the operator has closed it.
  std::function<void(const std::string& text)> notice;
  // Appends one whole line (time stamp and "\r\n" included) to the log box.
  std::function<void(const std::string& line)> log;
};

// One row of `邀请记录` during a walk. Each column is converted to local text when it is first
// asked for, so a walk that reads two columns converts two; a column the table lacks reads as
// empty. The texts stay valid until the visitor returns.
class InvitationRow {
 public:
  explicit InvitationRow(TextColumns& columns) : columns_(columns) {}
  std::string_view Inviter();  // 邀请人
  std::string_view Invitee();  // 被邀请人
  std::string_view Group();    // 微信群
  std::string_view Date();     // 日期

 private:
  TextColumns& columns_;
};

// Visitors return true to go on and false to stop the walk.
using InvitationRowVisitor = std::function<bool(InvitationRow& row)>;
using InvitationVisitor = std::function<bool(const std::string& inviter, const std::string& invitee,
                                             const std::string& group, const std::string& date)>;
using ReplyVisitor = std::function<bool(const std::string& question, const std::string& answer)>;

// One row of `移除记录`: when (NowText), in which group (its name), whom (the name the group shows),
// by which rule, and the message that caused it ("" when none did).
struct RemovalRow {
  std::string time, group, member, rule, message;
  bool operator==(const RemovalRow&) const = default;
};

// One row of `智能回复` as the operator edits it: an id naming where it lives in the file (stable
// until the row is changed or deleted) and its texts.
struct ReplyRow {
  int64_t id = 0;
  std::string question, answer;
  bool operator==(const ReplyRow&) const = default;
};

// One row of `群统计`: one group's figures of one day. Every column is text (numbers in decimal);
// `byRule` and `talkers` are texts the robot makes (robot/stats/daily_statistics.h).
struct StatisticsRow {
  std::string day;    // 日期: "2026-05-09"
  std::string group;  // 微信群: the group's name
  int messages = 0;   // 消息
  int joins = 0;      // 入群
  int removals = 0;   // 移除
  std::string byRule;   // 移除明细
  std::string talkers;  // 发言最多
  bool operator==(const StatisticsRow&) const = default;
};

// A walk's row: the asked columns' texts (local text, "" for a column the table lacks), valid
// until the visitor returns.
using TextRowVisitor = std::function<bool(const std::vector<std::string_view>& columns)>;

class InvitationStore {
 public:
  explicit InvitationStore(StoreReporter reporter = {});
  ~InvitationStore();
  InvitationStore(const InvitationStore&) = delete;
  InvitationStore& operator=(const InvitationStore&) = delete;

  // Opens runDir/数据库.mdb; on the first start shows the notice "建立数据库", creates the file
  // with both tables and logs NowText + "初次建立数据库\r\n". A file that cannot be opened
  // leaves the store closed, with its fault set.
  void OpenInvitationStore(const std::filesystem::path& runDir);
  // Closes the file; later operations fail quietly (and try no new open) until the next open.
  void CloseInvitationStore();
  bool IsOpen() const;
  // Opens the file again when it was refused (the operator may have mended it); true when the
  // store is open.
  bool Recheck();
  // What is wrong with the database (local text, naming 数据库.mdb); "" while it works.
  std::string Fault() const;
  // Called with the new fault ("" when mended) whenever it changes, on the thread of the
  // operation that changed it, with no lock of the store held. It must not wait for the store.
  void SetFaultListener(std::function<void(const std::string& fault)> listener);
  // "" when `file` is a database the engine opens and whose every table it can count; else why
  // not (a backup copy is checked so before it gets its name).
  static std::string CheckDatabaseFile(const std::filesystem::path& file);

  // Rows of `table` ("邀请记录" or "智能回复", or any other table of the file); 0 on failure.
  int CountRows(const std::string& table);
  // The column texts of row `position` (from 0) in column order; empty when there is no such row.
  std::vector<std::string> ReadRow(const std::string& table, int position);

  // The walks return true when they met every row they were to visit (or the visitor stopped
  // them), false when the store is closed or a damaged page ended the walk early.
  // Visits rows 0 .. n-1 of `邀请记录`; without n, n is CountRows taken when the walk begins.
  bool ForEachInvitation(const InvitationVisitor& visit);
  bool ForEachInvitation(int n, const InvitationVisitor& visit);
  // The same walk, converting only the columns the visitor reads (for walks that read one or
  // two of them: much of a walk's time is the conversion of stored text).
  bool WalkInvitations(int n, const InvitationRowVisitor& visit);
  // Names in `邀请记录`: a row is written with every name in its shown form (net/display_text.h:
  // an emoji as the emoji); the walks below that take a name match a row that holds it in any form
  // (StoredForms: as given, shown, or with the service's emoji markup, as earlier versions wrote
  // it), and visit the row's texts as stored.
  // The duplicate test's walk: among rows 0 .. n-1 of `邀请记录`, visits only those whose 邀请人
  // and 被邀请人 are the given names. Other rows are passed over on their stored bytes,
  // without being converted.
  bool ForEachInvitationOf(int n, const std::string& inviter, const std::string& invitee,
                           const InvitationVisitor& visit);
  // The ranking's walk: visits, in table order, the rows of `邀请记录` whose 微信群 is `group`
  // with their 邀请人 and 被邀请人; rows of other groups are passed over on their stored bytes and no
  // other column is read. False when the records cannot be read.
  using InviterVisitor = std::function<bool(const std::string& inviter, const std::string& invitee)>;
  bool ForEachInvitationIn(const std::string& group, const InviterVisitor& visit);
  // Visits every row of `智能回复` in table order.
  bool ForEachReply(const ReplyVisitor& visit);

  // Appends one row to `邀请记录`, written whole and flushed; true when the row is stored, false
  // when the store is closed or the write failed (the file then holds every earlier row). A row
  // that can never be stored (a value its column cannot hold) sets `*refusal` (when given) to why;
  // it is no fault of the database.
  bool InsertInvitation(const std::string& inviter, const std::string& invitee,
                        const std::string& group, const std::string& date,
                        std::string* refusal = nullptr);
  // Deletes every row of `邀请记录` whose 邀请人 and 微信群 are the given names (in any form).
  void DeleteInvitationsOf(const std::string& inviter, const std::string& group);

  // Appends one row to `移除记录`, first making the table (text columns, as Access reads them) in
  // a file that lacks it. Each text is cut to what its column holds (255 characters, never
  // inside a character). True when the row is stored; false when the store is closed, the table
  // cannot be made or the write failed (`why`, when given, says which).
  bool InsertRemoval(const RemovalRow& row, std::string* why = nullptr);
  // The newest `limit` rows of `移除记录`, newest first; none when the file has no such table.
  std::vector<RemovalRow> NewestRemovals(size_t limit);

  // --- The operator's questions and answers (storage/reply_record.cpp) ---
  // Every row of `智能回复` in table order, with its id. False (`why` set) when it cannot be read.
  bool ListReplies(std::vector<ReplyRow>* rows, std::string* why = nullptr);
  // Adds a row at the end of `智能回复` (making the table in a file that lacks it). "" when stored;
  // else why not, nothing written: a text longer than its column holds (the column and its
  // length are named), a closed store, a failed write.
  std::string AddReply(const std::string& question, const std::string& answer);
  // Changes the row `id`: the new row is added at the end of table order first, then the old one
  // is deleted, under one write lock, so a failure loses neither. "" when done; else why not.
  std::string ChangeReply(int64_t id, const std::string& question, const std::string& answer);
  // Deletes the row `id`; "" when done, else why not (an id that names no row of the table).
  std::string DeleteReply(int64_t id);

  // Runs `copy` with the database file's path while the store's lock and the file's shared lock
  // are held (no write of this program or another comes between): a backup copy. False when the
  // store is closed or the lock cannot be had (`copy` is then not called).
  bool WithFileHeld(const std::function<void(const std::filesystem::path& file)>& copy);
  // Changes the rows of `群统计` named by `keys` (day, group) under one write lock: each key's
  // row (or, when it has none, a row of zeros with its day and group) is handed to `change`, and
  // the old row is replaced by the changed one (texts cut to what their columns hold). Makes the
  // table in a file that lacks it. True when every row is stored; false (`why` says why) when the
  // store is closed, the table cannot be made or a write failed.
  using Day = std::pair<std::string, std::string>;
  bool UpdateStatistics(const std::vector<Day>& keys,
                        const std::function<void(StatisticsRow& row)>& change,
                        std::string* why = nullptr);
  // The rows of `群统计` whose day lies in [firstDay, lastDay] (texts compared; "" leaves that end
  // open), in table order; none when the file has no such table.
  std::vector<StatisticsRow> StatisticsBetween(const std::string& firstDay,
                                               const std::string& lastDay);

  // Visits every row of `table` in table order with the named columns (a name the table lacks
  // reads as ""), until the visitor returns false. False when the store is closed, the file lacks
  // the table (`*missing` then true, when given) or a damaged page ended the walk. Holds the
  // store's lock and the file's shared lock for the whole walk: the visitor must not call the
  // store.
  bool WalkTable(const std::string& table, const std::vector<std::string>& columns,
                 const TextRowVisitor& visit, bool* missing = nullptr);

 private:
  // Runs `body` under mutex_, then tells the listener when the fault changed.
  template <typename F>
  auto Serialized(F&& body);
  // Requires mutex_. Opens the file (not creating it) into db_, or sets openFault_.
  void OpenLocked();
  // Requires mutex_. Opens the file again when it was refused; true when it is open.
  bool ReadyLocked();
  // Requires mutex_. Opens the file again when it was refused; then takes the file's lock of
  // `kind` into `guard`. False when the store is closed or the lock cannot be had.
  bool LockFile(jet::LockKind kind, jet::FileLockGuard* guard);
  // Requires mutex_. Takes the file's shared lock and finds the table named `name`; false when
  // the store is closed, the lock cannot be had or the file lacks the table.
  bool LockTable(const char16_t* name, jet::FileLockGuard* guard, jet::TableDef* table);
  // Requires mutex_ and the file's lock. Visits the rows of `table` in table order with the
  // named columns readable, until `visit` returns false or a damaged page ends the walk (which
  // closes the store with its fault set); false in that case.
  bool WalkLocked(const jet::TableDef& table, const std::vector<std::u16string>& columns,
                  const std::function<bool(TextColumns&)>& visit);
  // Requires mutex_. Visits rows 0 .. n-1 of `邀请记录` under the shared lock, until `visit`
  // returns false; false when they cannot be walked.
  bool WalkInvitationsLocked(int n, const std::function<bool(TextColumns&)>& visit);
  // Requires mutex_. Keeps why the file is refused and closes it.
  void Refuse(const std::string& fault);
  // Tells the listener when the fault changed since the last call (call without mutex_).
  void ReportFault();
  static const std::vector<std::u16string>& InvitationColumns();

  StoreReporter reporter_;
  mutable std::mutex mutex_;
  std::unique_ptr<jet::Database> db_;  // guarded by mutex_; null while closed
  std::filesystem::path file_;         // guarded by mutex_: the file, once opened
  bool refused_ = false;               // guarded by mutex_: the file was refused: open it again
  std::string openFault_;              // guarded by mutex_: why the file was refused
  std::string writeFault_;             // guarded by mutex_: why the last insert failed

  std::mutex reportMutex_;  // keeps the listener's calls one at a time and in order
  std::function<void(const std::string&)> listener_;  // guarded by reportMutex_
  std::string reported_;                              // guarded by reportMutex_
};

template <typename F>
auto InvitationStore::Serialized(F&& body) {
  struct Report {
    InvitationStore* store;
    ~Report() { store->ReportFault(); }
  } report{this};  // after the lock below is let go
  std::lock_guard<std::mutex> lock(mutex_);
  return body();
}

}  // namespace qunbot

#endif  // QUNBOT_STORAGE_INVITATION_STORE_H_
