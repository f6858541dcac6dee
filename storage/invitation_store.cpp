#include "storage/invitation_store.h"

#include <system_error>

#include "net/text_helpers.h"
#include "storage/jet/database.h"
#include "storage/jet/new_database.h"
#include "storage/jet/text_codec.h"
#include "storage/jet/value_format.h"

namespace qunbot {
namespace {

const char16_t kInvitations[] = u"邀请记录";
const char16_t kReplies[] = u"智能回复";
constexpr int kInviterColumn = 0;
constexpr int kGroupColumn = 2;

// A column value as a local text: texts converted, other values in their plain rendering.
std::string LocalText(const jet::Value& v) {
  if (v.kind == jet::Value::Kind::kText) return jet::Utf16ToGbk(v.text);
  return jet::FormatValue(v);
}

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
  return CountLocked(jet::GbkToUtf16(table));
}

bool InvitationStore::LockFile(jet::LockKind kind, jet::FileLockGuard* guard) {
  return db_ && db_->HoldLock(kind, guard).ok();
}

int InvitationStore::CountLocked(const std::u16string& table) {
  jet::TableDef def;
  uint64_t count = 0;
  if (!db_->FindTable(table, &def).ok() || !db_->CountRows(def, &count).ok()) return 0;
  return count > INT32_MAX ? INT32_MAX : static_cast<int>(count);
}

std::vector<std::string> InvitationStore::ReadRow(const std::string& table, int position) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> texts;
  jet::FileLockGuard fileLock;
  if (position < 0 || !LockFile(jet::LockKind::kShared, &fileLock)) return texts;
  int seen = 0;
  WalkLocked(jet::GbkToUtf16(table), position + 1, 0, [&](const std::vector<std::string>& row) {
    if (seen++ == position) texts = row;
    return true;
  });
  return texts;
}

void InvitationStore::ForEachInvitation(const InvitationVisitor& visit) {
  std::lock_guard<std::mutex> lock(mutex_);
  jet::FileLockGuard fileLock;
  if (!LockFile(jet::LockKind::kShared, &fileLock)) return;
  WalkLocked(kInvitations, CountLocked(kInvitations), 4, [&](const std::vector<std::string>& r) {
    return visit(r[0], r[1], r[2], r[3]);
  });
}

void InvitationStore::ForEachInvitation(int n, const InvitationVisitor& visit) {
  std::lock_guard<std::mutex> lock(mutex_);
  jet::FileLockGuard fileLock;
  if (!LockFile(jet::LockKind::kShared, &fileLock)) return;
  WalkLocked(kInvitations, n, 4, [&](const std::vector<std::string>& r) {
    return visit(r[0], r[1], r[2], r[3]);
  });
}

void InvitationStore::ForEachReply(const ReplyVisitor& visit) {
  std::lock_guard<std::mutex> lock(mutex_);
  jet::FileLockGuard fileLock;
  if (!LockFile(jet::LockKind::kShared, &fileLock)) return;
  WalkLocked(kReplies, CountLocked(kReplies), 2,
             [&](const std::vector<std::string>& r) { return visit(r[0], r[1]); });
}

void InvitationStore::WalkLocked(const std::u16string& table, int n, size_t columns,
                                 const std::function<bool(const std::vector<std::string>&)>& visit) {
  if (!db_ || n <= 0) return;
  jet::TableDef def;
  if (!db_->FindTable(table, &def).ok()) return;
  int visited = 0;
  std::vector<std::string> texts;
  // A damaged page ends the walk where it stands; the rows before it were visited.
  db_->Scan(def, [&](const jet::RowId&, const jet::Row& row) {
    texts.assign(std::max(columns, row.size()), std::string());
    for (size_t i = 0; i < row.size(); ++i) texts[i] = LocalText(row[i]);
    return visit(texts) && ++visited < n;
  });
}

bool InvitationStore::InsertInvitation(const std::string& inviter, const std::string& invitee,
                                       const std::string& group, const std::string& date) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!db_) return false;
  jet::Row row{jet::Value::Text(jet::GbkToUtf16(inviter)), jet::Value::Text(jet::GbkToUtf16(invitee)),
               jet::Value::Text(jet::GbkToUtf16(group)), jet::Value::Text(jet::GbkToUtf16(date))};
  return db_->Append(kInvitations, row).ok();
}

void InvitationStore::DeleteInvitationsOf(const std::string& inviter, const std::string& group) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The rows are chosen and deleted under one write lock, so no other writer comes between.
  jet::FileLockGuard fileLock;
  if (!LockFile(jet::LockKind::kExclusive, &fileLock)) return;
  jet::TableDef def;
  if (!db_->FindTable(kInvitations, &def).ok() ||
      def.columns.size() <= static_cast<size_t>(kGroupColumn)) {
    return;
  }
  std::vector<jet::RowId> doomed;
  jet::Status s = db_->Scan(def, [&](const jet::RowId& id, const jet::Row& row) {
    if (LocalText(row[kInviterColumn]) == inviter && LocalText(row[kGroupColumn]) == group) {
      doomed.push_back(id);
    }
    return true;
  });
  if (s.ok()) db_->Delete(kInvitations, doomed);
}

}  // namespace qunbot
