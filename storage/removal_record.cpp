// The removal record: the table `移除记录` of the robot's database. Part of InvitationStore.
#include <deque>

#include "net/local_text_codec.h"
#include "storage/fitted_text.h"
#include "storage/invitation_store.h"
#include "storage/jet/database.h"
#include "storage/jet/new_database.h"
#include "storage/text_columns.h"

namespace qunbot {
namespace {

const char16_t kRemovals[] = u"移除记录";

// The order matters: InsertRemoval writes names[0] to names[4] from time, group, member, rule and
// message, and NewestRemovals reads Text(0) to Text(4) back into a RemovalRow in that same order.
const std::vector<std::u16string>& RemovalColumns() {
  static const std::vector<std::u16string> names = {u"时间", u"微信群", u"群成员", u"规则",
                                                    u"消息"};
  return names;
}

}  // namespace

bool InvitationStore::InsertRemoval(const RemovalRow& row, std::string* why) {
  return Serialized([&] {
    auto fail = [why](const std::string& reason) {
      if (why != nullptr) *why = reason;
      return false;
    };
    // Nothing is written when the store is not ready; the caller gets the fault recorded at
    // opening, or a plain default.
    if (!ReadyLocked()) return fail(openFault_.empty() ? "数据库未打开" : openFault_);
    const std::vector<std::u16string>& names = RemovalColumns();
    jet::Status s = db_->CreateTextTable({kRemovals, names});
    if (!s.ok()) return fail("无法建立表“移除记录”：" + Utf8ToLocal(s.ToString()));
    s = db_->AppendNamed(kRemovals, {{names[0], FittedText(row.time)},
                                     {names[1], FittedText(row.group)},
                                     {names[2], FittedText(row.member)},
                                     {names[3], FittedText(row.rule)},
                                     {names[4], FittedText(row.message)}});
    if (!s.ok()) return fail("写入“移除记录”失败：" + Utf8ToLocal(s.ToString()));
    return true;
  });
}

std::vector<RemovalRow> InvitationStore::NewestRemovals(size_t limit) {
  return Serialized([&] {
    jet::FileLockGuard fileLock;
    jet::TableDef def;
    std::deque<RemovalRow> newest;
    // A zero limit, or a table that cannot be locked and found, gives an empty list.
    if (limit == 0 || !LockTable(kRemovals, &fileLock, &def)) return std::vector<RemovalRow>{};
    WalkLocked(def, RemovalColumns(), [&](TextColumns& row) {
      // Each scanned row goes to the front and the back is dropped past the limit, so the deque
      // keeps the last rows scanned, last first: with limit 2 and rows A, B, C it holds [A],
      // [B,A], then [C,B].
      newest.push_front({row.Text(0), row.Text(1), row.Text(2), row.Text(3), row.Text(4)});
      if (newest.size() > limit) newest.pop_back();
      return true;
    });
    return std::vector<RemovalRow>(newest.begin(), newest.end());
  });
}

}  // namespace qunbot
