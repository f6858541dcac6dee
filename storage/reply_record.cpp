// The operator's questions and answers: the rows of `智能回复` listed, added, changed and deleted.
// Part of InvitationStore.
#include "net/local_text_codec.h"
#include "storage/invitation_store.h"
#include "storage/jet/database.h"
#include "storage/jet/new_database.h"
#include "storage/text_columns.h"

namespace qunbot {
namespace {

const char16_t kReplies[] = u"智能回复";
const char16_t kQuestion[] = u"问题";
const char16_t kAnswer[] = u"答案";

int64_t IdOf(const jet::RowId& row) { return (int64_t{row.page} << 16) | row.slot; }

// A text column of a new table: 255 UTF-16 units (storage/jet/new_database.h).
constexpr size_t kNewColumnUnits = 255;

// "" when `text` fits the column named `name` of `table` (null: a table yet to be made); else the
// operator's words for why not. A text column holds its length in bytes / 2 UTF-16 units; a memo
// column any text.
std::string FitsColumn(const jet::TableDef* table, const char16_t* name, const std::string& text) {
  size_t most = kNewColumnUnits;
  if (table != nullptr) {
    const jet::Column* found = nullptr;
    for (const jet::Column& column : table->columns) {
      if (column.name == name) found = &column;
    }
    if (found == nullptr || found->type != jet::kText) return "";  // not written, or a memo
    most = found->length / 2;
  }
  const size_t units = LocalToUtf16(text).size();
  if (units <= most) return "";
  return "“" + Utf16ToLocal(name) + "”最多 " + std::to_string(most) + " 个字，这里有 " +
         std::to_string(units) + " 个，未写入";
}

bool FileIsBad(const jet::Status& s) {
  return s.code() == jet::Status::Code::kCorruption || s.code() == jet::Status::Code::kNotSupported;
}

std::string Failed(const char* what, const jet::Status& s) {
  return std::string(what) + "失败：" + Utf8ToLocal(s.ToString());
}

}  // namespace

bool InvitationStore::ListReplies(std::vector<ReplyRow>* rows, std::string* why) {
  return Serialized([&] {
    rows->clear();
    jet::FileLockGuard fileLock;
    jet::TableDef def;
    if (!LockFile(jet::LockKind::kShared, &fileLock)) {
      if (why != nullptr) *why = openFault_.empty() ? "数据库未打开" : openFault_;
      return false;
    }
    if (!db_->FindTable(kReplies, &def).ok()) return true;  // no table: no rows
    TextColumns row(*db_, def, {kQuestion, kAnswer});
    const jet::Status s = db_->ScanRows(def, [&](const jet::RowId& id, jet::ByteSpan bytes) {
      jet::Status parsed = row.SetRow(bytes);
      if (parsed.ok()) rows->push_back({IdOf(id), row.Text(0), row.Text(1)});
      return parsed;
    });
    if (!s.ok() && why != nullptr) *why = Failed("读取“智能回复”", s);
    return s.ok();
  });
}

std::string InvitationStore::AddReply(const std::string& question, const std::string& answer) {
  return ChangeReply(-1, question, answer);
}

std::string InvitationStore::ChangeReply(int64_t id, const std::string& question,
                                         const std::string& answer) {
  return Serialized([&]() -> std::string {
    if (!ReadyLocked()) return openFault_.empty() ? "数据库未打开" : openFault_;
    // The texts are checked, the row looked for, the new one added and the old one deleted under
    // one write lock; a file without the table gets it only once the texts fit.
    jet::FileLockGuard fileLock;
    jet::TableDef def;
    jet::Status s = db_->HoldLock(jet::LockKind::kExclusive, &fileLock);
    if (!s.ok()) return Failed("打开“智能回复”", s);
    const bool present = db_->FindTable(kReplies, &def).ok();
    for (const char16_t* name : {kQuestion, kAnswer}) {
      const std::string why = FitsColumn(present ? &def : nullptr, name, name == kQuestion ? question : answer);
      if (!why.empty()) return why;
    }
    if (!present) {
      s = db_->CreateTextTable({kReplies, {kQuestion, kAnswer}});
      if (s.ok()) s = db_->FindTable(kReplies, &def);
      if (!s.ok()) return Failed("建立表“智能回复”", s);
    }
    std::vector<jet::RowId> old;
    if (id >= 0) {
      s = db_->ScanRows(def, [&](const jet::RowId& row, jet::ByteSpan) {
        if (IdOf(row) != id) return jet::Status::Ok();
        old.push_back(row);
        return jet::Status::NotFound("found");
      });
      if (!s.ok()) return Failed("读取“智能回复”", s);
      if (old.empty()) return "没有这一行（可能已被删除或修改）";
    }
    s = db_->AppendNamed(kReplies, {{kQuestion, jet::Value::Text(LocalToUtf16(question))},
                                    {kAnswer, jet::Value::Text(LocalToUtf16(answer))}});
    if (!s.ok()) {
      if (FileIsBad(s)) Refuse("写入数据库.mdb 时出错：" + Failed("写入“智能回复”", s));
      return Failed("写入“智能回复”", s);
    }
    if (!old.empty()) {
      s = db_->Delete(kReplies, old);
      if (!s.ok()) {
        if (FileIsBad(s)) Refuse("修改数据库.mdb 时出错：" + Failed("删除", s));
        return Failed("新的一行已写入，旧的一行删除", s);
      }
    }
    return "";
  });
}

std::string InvitationStore::DeleteReply(int64_t id) {
  return Serialized([&]() -> std::string {
    jet::FileLockGuard fileLock;
    jet::TableDef def;
    if (!LockFile(jet::LockKind::kExclusive, &fileLock))
      return openFault_.empty() ? "数据库未打开或被其他程序占用" : openFault_;
    if (!db_->FindTable(kReplies, &def).ok()) return "没有这一行";
    std::vector<jet::RowId> doomed;
    jet::Status s = db_->ScanRows(def, [&](const jet::RowId& row, jet::ByteSpan) {
      if (IdOf(row) != id) return jet::Status::Ok();
      doomed.push_back(row);
      return jet::Status::NotFound("found");
    });
    if (s.ok() && doomed.empty()) return "没有这一行（可能已被删除或修改）";
    if (s.ok()) s = db_->Delete(kReplies, doomed);
    if (FileIsBad(s)) Refuse("修改数据库.mdb 时出错：" + Failed("删除", s));
    return s.ok() ? "" : Failed("删除", s);
  });
}

bool InvitationStore::WithFileHeld(
    const std::function<void(const std::filesystem::path& file)>& copy) {
  return Serialized([&] {
    jet::FileLockGuard fileLock;
    if (!LockFile(jet::LockKind::kShared, &fileLock)) return false;
    copy(file_);
    return true;
  });
}

}  // namespace qunbot
