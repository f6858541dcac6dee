// InvitationStore: the robot's one database, `数据库.mdb` in the run folder, with the tables
// `邀请记录` (邀请人, 被邀请人, 微信群, 日期) and `智能回复` (问题, 答案), and `移除记录`
// (时间, 微信群, 群成员, 规则, 消息), which is made when the first removal is recorded
// (storage/removal_record.cpp).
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
// Failures are never reported to the caller: a failed count reads 0, a failed read gives empty
// texts, a failed insert or delete is lost. Texts are local text (net/local_text_codec.h); the
// file holds their exact UTF-16, so every character is stored and read back as it came.
#ifndef QUNBOT_STORAGE_INVITATION_STORE_H_
#define QUNBOT_STORAGE_INVITATION_STORE_H_

#include <filesystem>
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

class InvitationStore {
 public:
  explicit InvitationStore(StoreReporter reporter = {});
  ~InvitationStore();
  InvitationStore(const InvitationStore&) = delete;
  InvitationStore& operator=(const InvitationStore&) = delete;

  // Opens runDir/数据库.mdb; on the first start shows the notice "建立数据库", creates the file
  // with both tables and logs NowText + "初次建立数据库\r\n". A file that cannot be opened
  // leaves the store closed: every later operation then fails quietly.
  void OpenInvitationStore(const std::filesystem::path& runDir);
  // Closes the file; later operations fail quietly until the next open.
  void CloseInvitationStore();
  bool IsOpen() const;

  // Rows of `table` ("邀请记录" or "智能回复", or any other table of the file); 0 on failure.
  int CountRows(const std::string& table);
  // The column texts of row `position` (from 0) in column order; empty when there is no such row.
  std::vector<std::string> ReadRow(const std::string& table, int position);

  // Visits rows 0 .. n-1 of `邀请记录`; without n, n is CountRows taken when the walk begins.
  void ForEachInvitation(const InvitationVisitor& visit);
  void ForEachInvitation(int n, const InvitationVisitor& visit);
  // The same walk, converting only the columns the visitor reads (for walks that read one or
  // two of them: much of a walk's time is the conversion of stored text).
  void WalkInvitations(int n, const InvitationRowVisitor& visit);
  // The duplicate test's walk: among rows 0 .. n-1 of `邀请记录`, visits only those whose 邀请人
  // and 被邀请人 equal the given texts. Other rows are passed over on their stored bytes,
  // without being converted.
  void ForEachInvitationOf(int n, const std::string& inviter, const std::string& invitee,
                           const InvitationVisitor& visit);
  // The ranking's walk: visits, in table order, the rows of `邀请记录` whose 微信群 equals `group`
  // with their 邀请人 and 被邀请人; rows of other groups are passed over on their stored bytes and no
  // other column is read.
  using InviterVisitor = std::function<bool(const std::string& inviter, const std::string& invitee)>;
  void ForEachInvitationIn(const std::string& group, const InviterVisitor& visit);
  // Visits every row of `智能回复` in table order.
  void ForEachReply(const ReplyVisitor& visit);

  // Appends one row to `邀请记录`, written whole and flushed; true when the row is stored, false
  // when the store is closed or the write failed (the file then holds every earlier row).
  bool InsertInvitation(const std::string& inviter, const std::string& invitee,
                        const std::string& group, const std::string& date);
  // Deletes every row of `邀请记录` whose 邀请人 and 微信群 equal the given texts exactly.
  void DeleteInvitationsOf(const std::string& inviter, const std::string& group);

  // Appends one row to `移除记录`, first making the table (text columns, as Access reads them) in
  // a file that lacks it. Each text is cut to what its column holds (255 characters, never
  // inside a character). True when the row is stored; false when the store is closed, the table
  // cannot be made or the write failed (`why`, when given, says which).
  bool InsertRemoval(const RemovalRow& row, std::string* why = nullptr);
  // The newest `limit` rows of `移除记录`, newest first; none when the file has no such table.
  std::vector<RemovalRow> NewestRemovals(size_t limit);

 private:
  // Requires mutex_. Takes the file's lock of `kind` into `guard`; false when the store is closed
  // or the lock cannot be had.
  bool LockFile(jet::LockKind kind, jet::FileLockGuard* guard);
  // Requires mutex_. Takes the file's shared lock and finds the table named `name`; false when
  // the store is closed, the lock cannot be had or the file lacks the table.
  bool LockTable(const char16_t* name, jet::FileLockGuard* guard, jet::TableDef* table);
  // Requires mutex_ and the file's lock. Visits the rows of `table` in table order with the
  // named columns readable (visit(TextColumns&)), until `visit` returns false or a damaged page
  // ends the walk.
  template <typename Visit>
  void WalkLocked(const jet::TableDef& table, const std::vector<std::u16string>& columns,
                  Visit&& visit);
  static const std::vector<std::u16string>& InvitationColumns();

  StoreReporter reporter_;
  mutable std::mutex mutex_;
  std::unique_ptr<jet::Database> db_;  // guarded by mutex_; null while closed
};

}  // namespace qunbot

#endif  // QUNBOT_STORAGE_INVITATION_STORE_H_
