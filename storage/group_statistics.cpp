// The statistics of each group and day: the table `群统计` of the robot's database, and the plain
// walk of any table that the export reads. Part of InvitationStore.
#include <charconv>
#include <map>

#include "net/local_text_codec.h"
#include "storage/fitted_text.h"
#include "storage/invitation_store.h"
#include "storage/jet/database.h"
#include "storage/jet/new_database.h"
#include "storage/jet/row_cursor.h"
#include "storage/text_columns.h"

namespace qunbot {
namespace {

const char16_t kStatistics[] = u"群统计";

const std::vector<std::u16string>& StatisticsColumns() {
  static const std::vector<std::u16string> names = {u"日期", u"微信群", u"消息",    u"入群",
                                                    u"移除", u"移除明细", u"发言最多"};
  return names;
}

// A stored count: its leading decimal digits, 0 for none.
int StoredCount(std::string_view text) {
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value < 0 ? 0 : value;
}

StatisticsRow ReadStatisticsRow(TextColumns& row) {
  return {row.Text(0),
          row.Text(1),
          StoredCount(row.View(2)),
          StoredCount(row.View(3)),
          StoredCount(row.View(4)),
          row.Text(5),
          row.Text(6)};
}

jet::Database::NamedValues StatisticsValues(const StatisticsRow& row) {
  const std::vector<std::u16string>& names = StatisticsColumns();
  return {{names[0], FittedText(row.day)},
          {names[1], FittedText(row.group)},
          {names[2], FittedText(std::to_string(row.messages))},
          {names[3], FittedText(std::to_string(row.joins))},
          {names[4], FittedText(std::to_string(row.removals))},
          {names[5], FittedText(row.byRule)},
          {names[6], FittedText(row.talkers)}};
}

}  // namespace

bool InvitationStore::UpdateStatistics(const std::vector<Day>& keys,
                                       const std::function<void(StatisticsRow&)>& change,
                                       std::string* why) {
  return Serialized([&] {
    auto fail = [why](const std::string& reason) {
      if (why != nullptr) *why = reason;
      return false;
    };
    if (keys.empty()) return true;
    if (!ReadyLocked()) return fail(openFault_.empty() ? "数据库未打开" : openFault_);
    jet::Status s = db_->CreateTextTable({kStatistics, StatisticsColumns()});
    if (!s.ok()) return fail("无法建立表“群统计”：" + Utf8ToLocal(s.ToString()));
    // The rows are read, deleted and written again under one write lock: no other writer comes
    // between, and a reader sees the old rows or the new ones.
    jet::FileLockGuard fileLock;
    jet::TableDef def;
    if (!LockFile(jet::LockKind::kExclusive, &fileLock)) return fail("数据库被其他程序占用");
    s = db_->FindTable(kStatistics, &def);
    if (!s.ok()) return fail("读取“群统计”失败：" + Utf8ToLocal(s.ToString()));
    std::map<Day, StatisticsRow> rows;
    for (const Day& key : keys) {
      StatisticsRow& row = rows[key];
      row.day = key.first;
      row.group = key.second;
    }
    std::vector<jet::RowId> replaced;
    TextColumns columns(*db_, def, StatisticsColumns());
    s = db_->ScanRows(def, [&](const jet::RowId& id, jet::ByteSpan bytes) {
      const jet::Status parsed = columns.SetRow(bytes);
      if (!parsed.ok()) return parsed;
      const auto found = rows.find(Day(columns.Text(0), columns.Text(1)));
      if (found != rows.end()) {
        found->second = ReadStatisticsRow(columns);
        replaced.push_back(id);
      }
      return jet::Status::Ok();
    });
    if (!s.ok()) return fail("读取“群统计”失败：" + Utf8ToLocal(s.ToString()));
    // New rows first, then the old ones go: a write cut short leaves a row twice rather than none,
    // and the reader keeps the last one it meets.
    for (auto& [key, row] : rows) {
      change(row);
      s = db_->AppendNamed(kStatistics, StatisticsValues(row));
      if (!s.ok()) return fail("写入“群统计”失败：" + Utf8ToLocal(s.ToString()));
    }
    s = db_->Delete(kStatistics, replaced);
    if (!s.ok()) return fail("写入“群统计”失败：" + Utf8ToLocal(s.ToString()));
    return true;
  });
}

std::vector<StatisticsRow> InvitationStore::StatisticsBetween(const std::string& firstDay,
                                                              const std::string& lastDay) {
  return Serialized([&] {
    jet::FileLockGuard fileLock;
    jet::TableDef def;
    std::vector<StatisticsRow> rows;
    if (!LockTable(kStatistics, &fileLock, &def)) return rows;
    std::map<Day, size_t> at;  // a row met twice (a write cut short): the last one counts
    WalkLocked(def, StatisticsColumns(), [&](TextColumns& row) {
      const std::string& day = row.Text(0);
      if ((!firstDay.empty() && day < firstDay) || (!lastDay.empty() && day > lastDay)) return true;
      const auto [place, fresh] = at.emplace(Day(day, row.Text(1)), rows.size());
      if (fresh) {
        rows.push_back(ReadStatisticsRow(row));
      } else {
        rows[place->second] = ReadStatisticsRow(row);
      }
      return true;
    });
    return rows;
  });
}

bool InvitationStore::WalkTable(const std::string& table, const std::vector<std::string>& columns,
                                const TextRowVisitor& visit, bool* missing) {
  return Serialized([&] {
    if (missing != nullptr) *missing = false;
    jet::FileLockGuard fileLock;
    jet::TableDef def;
    if (!LockFile(jet::LockKind::kShared, &fileLock)) return false;
    if (!db_->FindTable(LocalToUtf16(table), &def).ok()) {
      if (missing != nullptr) *missing = true;
      return false;
    }
    std::vector<std::u16string> names;
    for (const std::string& column : columns) names.push_back(LocalToUtf16(column));
    std::vector<std::string_view> texts(columns.size());
    bool stopped = false;
    const bool walked = WalkLocked(def, names, [&](TextColumns& row) {
      for (size_t k = 0; k < texts.size(); ++k) texts[k] = row.View(k);
      stopped = !visit(texts);
      return !stopped;
    });
    return walked;
  });
}

}  // namespace qunbot
