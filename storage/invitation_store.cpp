#include "storage/invitation_store.h"

#include <system_error>

#include "net/text_helpers.h"
#include "storage/jet/database.h"
#include "storage/jet/new_database.h"
#include "storage/invitation_store_walk.h"

namespace qunbot {
namespace {

const char16_t kInvitations[] = u"邀请记录";
const char16_t kReplies[] = u"智能回复";

}  // namespace

InvitationStore::InvitationStore(StoreReporter reporter) : reporter_(std::move(reporter)) {}
InvitationStore::~InvitationStore() = default;

void InvitationStore::OpenInvitationStore(const std::filesystem::path& runDir) {
  std::lock_guard<std::mutex> lock(mutex_);
  db_.reset();
  std::filesystem::path file = runDir / std::filesystem::path(u8"数据库.mdb");
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    if (reporter_.notice) reporter_.notice("建立数据库");
    // The file is made with both tables at once, so no half-made database is ever left.
    // The log line reports a database that exists: a failed creation logs nothing.
    if (!jet::CreateRobotDatabase(file).ok()) return;
    if (reporter_.log) reporter_.log(NowText() + "初次建立数据库\r\n");
  }
  std::unique_ptr<jet::Database> db;
  if (!jet::Database::Open(file, true, &db).ok() && !jet::Database::Open(file, false, &db).ok()) {
    return;
  }
  db_ = std::move(db);
}

void InvitationStore::CloseInvitationStore() {
  std::lock_guard<std::mutex> lock(mutex_);
  db_.reset();
}

bool InvitationStore::IsOpen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return db_ != nullptr;
}

int InvitationStore::CountRows(const std::string& table) {
  std::lock_guard<std::mutex> lock(mutex_);
  jet::FileLockGuard fileLock;
  if (!LockFile(jet::LockKind::kShared, &fileLock)) return 0;
  jet::TableDef def;
  uint64_t count = 0;
  if (!db_->FindTable(LocalToUtf16(table), &def).ok() || !db_->CountRows(def, &count).ok())
    return 0;
  return count > INT32_MAX ? INT32_MAX : static_cast<int>(count);
}

bool InvitationStore::LockFile(jet::LockKind kind, jet::FileLockGuard* guard) {
  return db_ && db_->HoldLock(kind, guard).ok();
}

bool InvitationStore::LockTable(const char16_t* name, jet::FileLockGuard* guard,
                                jet::TableDef* table) {
  return LockFile(jet::LockKind::kShared, guard) && db_->FindTable(name, table).ok();
}

std::vector<std::string> InvitationStore::ReadRow(const std::string& table, int position) {
  std::lock_guard<std::mutex> lock(mutex_);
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
    if (seen++ < position) return true;
    for (size_t k = 0; k < names.size(); ++k) texts.push_back(row.Text(k));
    return false;
  });
  return texts;
}

void InvitationStore::ForEachInvitation(const InvitationVisitor& visit) {
  ForEachInvitation(INT32_MAX, visit);
}

void InvitationStore::ForEachInvitation(int n, const InvitationVisitor& visit) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Under the shared lock no other process adds rows, so every row met was there when the walk
  // began: no count is needed first.
  jet::FileLockGuard fileLock;
  jet::TableDef def;
  if (n <= 0 || !LockTable(kInvitations, &fileLock, &def)) return;
  int visited = 0;
  WalkLocked(def, InvitationColumns(), [&](TextColumns& row) {
    return visit(row.Text(0), row.Text(1), row.Text(2), row.Text(3)) && ++visited < n;
  });
}

void InvitationStore::WalkInvitations(int n, const InvitationRowVisitor& visit) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Under the shared lock no other process adds rows, so every row met was there when the walk
  // began: no count is needed first.
  jet::FileLockGuard fileLock;
  jet::TableDef def;
  if (n <= 0 || !LockTable(kInvitations, &fileLock, &def)) return;
  int visited = 0;
  WalkLocked(def, InvitationColumns(), [&](TextColumns& columns) {
    InvitationRow row(columns);
    return visit(row) && ++visited < n;
  });
}

std::string_view InvitationRow::Inviter() { return columns_.View(0); }
std::string_view InvitationRow::Invitee() { return columns_.View(1); }
std::string_view InvitationRow::Group() { return columns_.View(2); }
std::string_view InvitationRow::Date() { return columns_.View(3); }

void InvitationStore::ForEachInvitationOf(int n, const std::string& inviter,
                                          const std::string& invitee,
                                          const InvitationVisitor& visit) {
  std::lock_guard<std::mutex> lock(mutex_);
  jet::FileLockGuard fileLock;
  jet::TableDef def;
  if (n <= 0 || !LockTable(kInvitations, &fileLock, &def)) return;
  const TextKey by(inviter), who(invitee);
  int walked = 0;
  WalkLocked(def, InvitationColumns(), [&](TextColumns& row) {
    // Rows of other names are passed over on their stored bytes, without being converted.
    if (row.Equals(0, by) && row.Equals(1, who) &&
        !visit(row.Text(0), row.Text(1), row.Text(2), row.Text(3))) {
      return false;
    }
    return ++walked < n;
  });
}

void InvitationStore::ForEachInvitationIn(const std::string& group, const InviterVisitor& visit) {
  std::lock_guard<std::mutex> lock(mutex_);
  jet::FileLockGuard fileLock;
  jet::TableDef def;
  if (!LockFile(jet::LockKind::kShared, &fileLock) || !db_->FindTable(kInvitations, &def).ok()) return;
  const std::vector<std::u16string>& names = InvitationColumns();
  const TextKey in(group);
  WalkLocked(def, {names[2], names[0], names[1]}, [&](TextColumns& row) {
    return !row.Equals(0, in) || visit(row.Text(1), row.Text(2));
  });
}

void InvitationStore::ForEachReply(const ReplyVisitor& visit) {
  std::lock_guard<std::mutex> lock(mutex_);
  jet::FileLockGuard fileLock;
  jet::TableDef def;
  if (!LockTable(kReplies, &fileLock, &def)) return;
  WalkLocked(def, {u"问题", u"答案"},
             [&](TextColumns& row) { return visit(row.Text(0), row.Text(1)); });
}

const std::vector<std::u16string>& InvitationStore::InvitationColumns() {
  static const std::vector<std::u16string> names = {u"邀请人", u"被邀请人", u"微信群", u"日期"};
  return names;
}

bool InvitationStore::InsertInvitation(const std::string& inviter, const std::string& invitee,
                                       const std::string& group, const std::string& date) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!db_) return false;
  const std::vector<std::u16string>& names = InvitationColumns();
  return db_
      ->AppendNamed(kInvitations, {{names[0], jet::Value::Text(LocalToUtf16(inviter))},
                                   {names[1], jet::Value::Text(LocalToUtf16(invitee))},
                                   {names[2], jet::Value::Text(LocalToUtf16(group))},
                                   {names[3], jet::Value::Text(LocalToUtf16(date))}})
      .ok();
}

void InvitationStore::DeleteInvitationsOf(const std::string& inviter, const std::string& group) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The rows are chosen and deleted under one write lock, so no other writer comes between.
  jet::FileLockGuard fileLock;
  jet::TableDef def;
  if (!LockFile(jet::LockKind::kExclusive, &fileLock) || !db_->FindTable(kInvitations, &def).ok()) {
    return;
  }
  const TextKey by(inviter), in(group);
  TextColumns row(*db_, def, {InvitationColumns()[0], InvitationColumns()[2]});
  std::vector<jet::RowId> doomed;
  jet::Status s = db_->ScanRows(def, [&](const jet::RowId& id, jet::ByteSpan bytes) {
    jet::Status parsed = row.SetRow(bytes);
    if (parsed.ok() && row.Equals(0, by) && row.Equals(1, in)) doomed.push_back(id);
    return parsed;
  });
  if (s.ok()) db_->Delete(kInvitations, doomed);
}

}  // namespace qunbot
