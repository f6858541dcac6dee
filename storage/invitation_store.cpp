/*
 * Opens the robot's Jet database in the run directory and serves the reads and writes of its
 * invitation and reply tables; each public call runs inside Serialized. db_, file_, refused_,
 * openFault_ and writeFault_ hold the shared state. While refused_ is set and a file is named,
 * ReadyLocked tries the open again on each call. Reads take a shared file lock and go through
 * WalkLocked, and deletes take an exclusive one. Fault gives the open fault before the write
 * fault, and ReportFault passes it to the listener only when its text changes.
 */
#include "storage/invitation_store.h"

#include <system_error>

#include "net/display_text.h"
#include "net/text_helpers.h"
#include "storage/jet/database.h"
#include "storage/jet/new_database.h"
#include "storage/jet/row_cursor.h"
#include "storage/text_columns.h"

namespace qunbot {
namespace {

// A name as the records may hold it: this version writes its shown form, earlier versions wrote it
// as it arrived (with the service's emoji markup in one of two forms); a row matches any of them.
class NameKeys {
 public:
  // Each stored form of the name becomes a TextKey, so a row is compared on its stored bytes.
  explicit NameKeys(const std::string& name) {
    for (std::string& form : StoredForms(name)) keys_.emplace_back(std::move(form));
  }
  // This is true on the first key whose form equals the column's stored text.
  bool Match(TextColumns& row, size_t column) const {
    for (const TextKey& key : keys_) {
      if (row.Equals(column, key)) return true;
    }
    return false;
  }

 private:
  std::vector<TextKey> keys_;
};

const char16_t kInvitations[] = u"邀请记录";
const char16_t kReplies[] = u"智能回复";

// The operator's words for a kind of failure.
const char* KindText(jet::Status::Code code) {
  switch (code) {
    case jet::Status::Code::kCorruption:
      return "文件已损坏或不是 Access (Jet 4) 数据库";
    case jet::Status::Code::kNotSupported:
      return "格式不受支持";
    case jet::Status::Code::kBusy:
      return "被其他程序占用";
    case jet::Status::Code::kIOError:
      return "读写出错";
    case jet::Status::Code::kNotFound:
      return "缺少要用的表或列";
    case jet::Status::Code::kInvalidArgument:
      return "不接受这些数据";
    // kOk falls through to "", so Describe of a success is just the engine's text in brackets.
    case jet::Status::Code::kOk:
      break;
  }
  return "";
}

// What the engine said, in the operator's words and then in its own.
std::string Describe(const jet::Status& s) {
  return KindText(s.code()) + ("（" + Utf8ToLocal(s.ToString()) + "）");
}

// A failed write that says the file itself is bad (rather than the disk or another program).
bool FileIsBad(const jet::Status& s) {
  // Only these two codes refuse the file; busy, I/O and argument failures leave the database in
  // use.
  return s.code() == jet::Status::Code::kCorruption || s.code() == jet::Status::Code::kNotSupported;
}

}  // namespace

InvitationStore::InvitationStore(StoreReporter reporter) : reporter_(std::move(reporter)) {}
InvitationStore::~InvitationStore() = default;

void InvitationStore::OpenInvitationStore(const std::filesystem::path& runDir) {
  Serialized([&] {
    // The old database is released before the path is replaced.
    db_.reset();
    file_ = runDir / std::filesystem::path(u8"数据库.mdb");
    refused_ = false;
    openFault_.clear();
    writeFault_.clear();
    std::error_code ec;
    // The file is created only when it surely does not exist; if the existence check itself fails,
    // creation is skipped and OpenLocked reports the problem.
    if (!std::filesystem::exists(file_, ec) && !ec) {
      if (reporter_.notice) reporter_.notice("建立数据库");
      // The file is made with both tables at once, so no half-made database is ever left.
      // The log line reports a database that exists: a failed creation logs nothing.
      const jet::Status made = jet::CreateRobotDatabase(file_);
      if (!made.ok()) {
        Refuse("数据库.mdb 无法建立：" + Describe(made));
        return;
      }
      if (reporter_.log) reporter_.log(NowText() + "初次建立数据库\r\n");
    }
    OpenLocked();
  });
}

void InvitationStore::OpenLocked() {
  db_.reset();
  // Every early return below leaves the store refused with a fault, and the next ReadyLocked
  // retries the open.
  refused_ = true;  // until the open below succeeds
  std::error_code ec;
  const auto size = std::filesystem::file_size(file_, ec);
  if (ec) {
    std::error_code ignored;
    // A size error is reported as unreadable when the file exists, or as missing otherwise.
    openFault_ = std::filesystem::exists(file_, ignored)
                     ? "数据库.mdb 无法读取（" + ec.message() + "）"
                     : std::string("数据库.mdb 不存在");
    return;
  }
  if (size == 0) {
    openFault_ = "数据库.mdb 是空文件（0 字节）";
    return;
  }
  std::unique_ptr<jet::Database> db;
  const jet::Status writable = jet::Database::Open(file_, true, &db);
  // A file that cannot be written (read-only, or another program busy with it) is still read.
  if (!writable.ok() && (FileIsBad(writable) || !jet::Database::Open(file_, false, &db).ok())) {
    openFault_ = "数据库.mdb 无法使用：" + Describe(writable);
    return;
  }
  db_ = std::move(db);
  refused_ = false;
  openFault_.clear();
}

bool InvitationStore::ReadyLocked() {
  // After CloseInvitationStore, file_ is empty, so no reopen is tried and the store stays closed.
  if (refused_ && !file_.empty()) OpenLocked();
  return db_ != nullptr && !refused_;
}

void InvitationStore::Refuse(const std::string& fault) {
  // The database object stays until the next open: a walk may still hold its file's lock.
  refused_ = true;
  // Setting the fault text here means IsOpen and Fault report the refusal at once.
  openFault_ = fault;
}

void InvitationStore::CloseInvitationStore() {
  Serialized([&] {
    db_.reset();
    file_.clear();
    refused_ = false;
  });
}

// This takes mutex_ directly and only reads state: unlike Recheck, it never tries a reopen.
bool InvitationStore::IsOpen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return db_ != nullptr && !refused_;
}

bool InvitationStore::Recheck() {
  return Serialized([&] { return ReadyLocked(); });
}

std::string InvitationStore::Fault() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return openFault_.empty() ? writeFault_ : openFault_;
}

void InvitationStore::SetFaultListener(std::function<void(const std::string& fault)> listener) {
  std::lock_guard<std::mutex> report(reportMutex_);
  listener_ = std::move(listener);
}

// reportMutex_ is taken before Fault takes mutex_, and the listener runs under it, so
// SetFaultListener waits for a report in progress. A fault that clears to "" after a non-empty one
// is reported as "" too.
void InvitationStore::ReportFault() {
  std::lock_guard<std::mutex> report(reportMutex_);
  const std::string fault = Fault();
  if (fault == reported_) return;
  reported_ = fault;
  if (listener_) listener_(fault);
}

// The file is opened read-only and the rows of every user table are counted. The first failing
// status ends the loop and is described, and "" means every step succeeded.
std::string InvitationStore::CheckDatabaseFile(const std::filesystem::path& file) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) return ec.message();
  if (size == 0) return "空文件（0 字节）";
  std::unique_ptr<jet::Database> db;
  jet::Status s = jet::Database::Open(file, false, &db);
  std::vector<std::u16string> tables;
  if (s.ok()) s = db->UserTables(&tables);
  for (size_t i = 0; s.ok() && i < tables.size(); ++i) {
    jet::TableDef def;
    uint64_t rows = 0;
    s = db->FindTable(tables[i], &def);
    if (s.ok()) s = db->CountRows(def, &rows);
  }
  return s.ok() ? "" : Describe(s);
}

int InvitationStore::CountRows(const std::string& table) {
  return Serialized([&] {
    jet::FileLockGuard fileLock;
    if (!LockFile(jet::LockKind::kShared, &fileLock)) return 0;
    jet::TableDef def;
    uint64_t count = 0;
    if (!db_->FindTable(LocalToUtf16(table), &def).ok() || !db_->CountRows(def, &count).ok())
      return 0;
    // A failure gives 0, the same as an empty table; counts above INT32_MAX are clamped.
    return count > INT32_MAX ? INT32_MAX : static_cast<int>(count);
  });
}

bool InvitationStore::LockFile(jet::LockKind kind, jet::FileLockGuard* guard) {
  // ReadyLocked may reopen the file, and the lock is taken only once the store is ready.
  return ReadyLocked() && db_->HoldLock(kind, guard).ok();
}

bool InvitationStore::LockTable(const char16_t* name, jet::FileLockGuard* guard,
                                jet::TableDef* table) {
  return LockFile(jet::LockKind::kShared, guard) && db_->FindTable(name, table).ok();
}

std::vector<std::string> InvitationStore::ReadRow(const std::string& table, int position) {
  return Serialized([&] {
    std::vector<std::string> texts;
    jet::FileLockGuard fileLock;
    jet::TableDef def;
    if (position < 0 || !LockFile(jet::LockKind::kShared, &fileLock) ||
        !db_->FindTable(LocalToUtf16(table), &def).ok()) {
      return texts;
    }
    std::vector<std::u16string> names;
    for (const jet::Column& c : def.columns) names.push_back(c.name);
    int seen = 0;
    WalkLocked(def, names, [&](TextColumns& row) {
      // The first `position` rows are skipped, so position 0 is the first row. Returning false
      // after the copy ends the walk, and a position past the end gives an empty vector.
      if (seen++ < position) return true;
      for (size_t k = 0; k < names.size(); ++k) texts.push_back(row.Text(k));
      return false;
    });
    return texts;
  });
}

bool InvitationStore::ForEachInvitation(const InvitationVisitor& visit) {
  // INT32_MAX serves as no limit on the number of rows.
  return ForEachInvitation(INT32_MAX, visit);
}

bool InvitationStore::WalkInvitationsLocked(int n, const std::function<bool(TextColumns&)>& visit) {
  // Under the shared lock no other process adds rows, so every row met was there when the walk
  // began: no count is needed first.
  jet::FileLockGuard fileLock;
  jet::TableDef def;
  if (!LockTable(kInvitations, &fileLock, &def)) return false;
  int walked = 0;
  // n <= 0 takes the lock but visits nothing and returns true. Otherwise the walk stops when the
  // visitor returns false or after n rows have been visited.
  return n <= 0 || WalkLocked(def, InvitationColumns(),
                              [&](TextColumns& row) { return visit(row) && ++walked < n; });
}

bool InvitationStore::ForEachInvitation(int n, const InvitationVisitor& visit) {
  return Serialized([&] {
    return WalkInvitationsLocked(n, [&](TextColumns& row) {
      return visit(row.Text(0), row.Text(1), row.Text(2), row.Text(3));
    });
  });
}

bool InvitationStore::WalkInvitations(int n, const InvitationRowVisitor& visit) {
  return Serialized([&] {
    return WalkInvitationsLocked(n, [&](TextColumns& columns) {
      // The row's views point into the current columns and change when the walk moves to the next
      // row.
      InvitationRow row(columns);
      return visit(row);
    });
  });
}

std::string_view InvitationRow::Inviter() { return columns_.View(0); }
std::string_view InvitationRow::Invitee() { return columns_.View(1); }
std::string_view InvitationRow::Group() { return columns_.View(2); }
std::string_view InvitationRow::Date() { return columns_.View(3); }

bool InvitationStore::ForEachInvitationOf(int n, const std::string& inviter,
                                          const std::string& invitee,
                                          const InvitationVisitor& visit) {
  return Serialized([&] {
    const NameKeys by(inviter), who(invitee);
    // Rows of other names are passed over on their stored bytes, without being converted.
    return WalkInvitationsLocked(n, [&](TextColumns& row) {
      // A row whose names do not match returns true without a visit, so the walk goes on.
      return !by.Match(row, 0) || !who.Match(row, 1) ||
             visit(row.Text(0), row.Text(1), row.Text(2), row.Text(3));
    });
  });
}

bool InvitationStore::ForEachInvitationIn(const std::string& group, const InviterVisitor& visit) {
  return Serialized([&] {
    jet::FileLockGuard fileLock;
    jet::TableDef def;
    if (!LockTable(kInvitations, &fileLock, &def)) return false;
    const std::vector<std::u16string>& names = InvitationColumns();
    const NameKeys in(group);
    // The columns are reordered so that the group is column 0 for the match, with the inviter and
    // invitee at 1 and 2.
    return WalkLocked(def, {names[2], names[0], names[1]}, [&](TextColumns& row) {
      return !in.Match(row, 0) || visit(row.Text(1), row.Text(2));
    });
  });
}

bool InvitationStore::ForEachReply(const ReplyVisitor& visit) {
  return Serialized([&] {
    jet::FileLockGuard fileLock;
    jet::TableDef def;
    if (!LockTable(kReplies, &fileLock, &def)) return false;
    return WalkLocked(def, {u"问题", u"答案"},
                      [&](TextColumns& row) { return visit(row.Text(0), row.Text(1)); });
  });
}

const std::vector<std::u16string>& InvitationStore::InvitationColumns() {
  // Other methods rely on this order: inviter 0, invitee 1, group 2, date 3.
  static const std::vector<std::u16string> names = {u"邀请人", u"被邀请人", u"微信群", u"日期"};
  return names;
}

bool InvitationStore::WalkLocked(const jet::TableDef& table,
                                 const std::vector<std::u16string>& columns,
                                 const std::function<bool(TextColumns&)>& visit) {
  TextColumns row(*db_, table, columns);
  // A damaged page or row ends the walk where it stands (the rows before it were visited) and the
  // file is refused from then on.
  jet::RowCursor rows(*db_, table);
  jet::Status s;
  while (rows.Next()) {
    s = row.SetRow(rows.row());
    if (!s.ok() || !visit(row)) break;
  }
  // The cursor's status is read only when no row failed to parse; a visitor that stops the walk
  // leaves s ok.
  if (s.ok()) s = rows.status();
  // Failures that are not bad-file codes return false without refusing the file.
  if (!s.ok() && FileIsBad(s)) Refuse("读取数据库.mdb 时出错：" + Describe(s));
  return s.ok();
}

bool InvitationStore::InsertInvitation(const std::string& inviter, const std::string& invitee,
                                       const std::string& group, const std::string& date,
                                       std::string* refusal) {
  return Serialized([&] {
    if (!ReadyLocked()) return false;
    const std::vector<std::u16string>& names = InvitationColumns();
    const jet::Status s =
        db_->AppendNamed(kInvitations, {{names[0], jet::Value::Text(LocalToUtf16(ShownName(inviter)))},
                                        {names[1], jet::Value::Text(LocalToUtf16(ShownName(invitee)))},
                                        {names[2], jet::Value::Text(LocalToUtf16(ShownName(group)))},
                                        {names[3], jet::Value::Text(LocalToUtf16(date))}});
    if (s.ok()) {
      writeFault_.clear();
    } else if (s.code() == jet::Status::Code::kInvalidArgument) {
      if (refusal != nullptr) *refusal = Describe(s);  // this row, not the database
    } else if (FileIsBad(s)) {
      Refuse("写入数据库.mdb 时出错：" + Describe(s));
    } else {
      // Busy and I/O failures set writeFault_, and the next successful insert clears it.
      writeFault_ = "写入数据库.mdb 失败：" + Describe(s);
    }
    return s.ok();
  });
}

void InvitationStore::DeleteInvitationsOf(const std::string& inviter, const std::string& group) {
  Serialized([&] {
    // The rows are chosen and deleted under one write lock, so no other writer comes between.
    jet::FileLockGuard fileLock;
    jet::TableDef def;
    if (!LockFile(jet::LockKind::kExclusive, &fileLock) ||
        !db_->FindTable(kInvitations, &def).ok()) {
      return;
    }
    const NameKeys by(inviter), in(group);
    TextColumns row(*db_, def, {InvitationColumns()[0], InvitationColumns()[2]});
    std::vector<jet::RowId> doomed;
    // The parse status goes back to ScanRows, and a failed scan skips the delete below.
    jet::Status s = db_->ScanRows(def, [&](const jet::RowId& id, jet::ByteSpan bytes) {
      jet::Status parsed = row.SetRow(bytes);
      if (parsed.ok() && by.Match(row, 0) && in.Match(row, 1)) doomed.push_back(id);
      return parsed;
    });
    if (s.ok()) s = db_->Delete(kInvitations, doomed);
    // Only bad-file codes refuse the file; any other failure leaves no fault behind.
    if (FileIsBad(s)) Refuse("修改数据库.mdb 时出错：" + Describe(s));
  });
}

}  // namespace qunbot
