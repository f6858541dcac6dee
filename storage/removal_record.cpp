// The removal record: the table `移除记录` of the robot's database. Part of InvitationStore.
#include <deque>

#include "net/local_text_codec.h"
#include "storage/invitation_store.h"
#include "storage/jet/database.h"
#include "storage/jet/new_database.h"
#include "storage/text_columns.h"

namespace qunbot {
namespace {

const char16_t kRemovals[] = u"移除记录";

const std::vector<std::u16string>& RemovalColumns() {
  static const std::vector<std::u16string> names = {u"时间", u"微信群", u"群成员", u"规则",
                                                    u"消息"};
  return names;
}

// A text column holds 255 UTF-16 units; a character of two units is never split.
constexpr size_t kColumnUnits = 255;

jet::Value Fitted(const std::string& text) {
  std::u16string units = LocalToUtf16(text);
  if (units.size() > kColumnUnits) {
    size_t end = kColumnUnits;
    if (units[end - 1] >= 0xD800 && units[end - 1] <= 0xDBFF)
      --end;  // a high surrogate whose pair is cut off
    units.resize(end);
  }
  return jet::Value::Text(std::move(units));
}

}  // namespace

bool InvitationStore::InsertRemoval(const RemovalRow& row, std::string* why) {
  return Serialized([&] {
    auto fail = [why](const std::string& reason) {
      if (why != nullptr) *why = reason;
      return false;
    };
    if (!ReadyLocked()) return fail(openFault_.empty() ? "数据库未打开" : openFault_);
    const std::vector<std::u16string>& names = RemovalColumns();
    jet::Status s = db_->CreateTextTable({kRemovals, names});
    if (!s.ok()) return fail("无法建立表“移除记录”：" + Utf8ToLocal(s.ToString()));
    s = db_->AppendNamed(kRemovals, {{names[0], Fitted(row.time)},
                                     {names[1], Fitted(row.group)},
                                     {names[2], Fitted(row.member)},
                                     {names[3], Fitted(row.rule)},
                                     {names[4], Fitted(row.message)}});
    if (!s.ok()) return fail("写入“移除记录”失败：" + Utf8ToLocal(s.ToString()));
    return true;
  });
}

std::vector<RemovalRow> InvitationStore::NewestRemovals(size_t limit) {
  return Serialized([&] {
    jet::FileLockGuard fileLock;
    jet::TableDef def;
    std::deque<RemovalRow> newest;
    if (limit == 0 || !LockTable(kRemovals, &fileLock, &def)) return std::vector<RemovalRow>{};
    WalkLocked(def, RemovalColumns(), [&](TextColumns& row) {
      newest.push_front({row.Text(0), row.Text(1), row.Text(2), row.Text(3), row.Text(4)});
      if (newest.size() > limit) newest.pop_back();
      return true;
    });
    return std::vector<RemovalRow>(newest.begin(), newest.end());
  });
}

}  // namespace qunbot
