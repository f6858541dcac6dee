// Writing: appends and deletes. Part of Database. Write order: docs/jet4-format.md, "Write order".
#include <algorithm>
#include <cstring>
#include <set>

#include "storage/jet/bytes.h"
#include "storage/jet/column_defaults.h"
#include "storage/jet/data_page.h"
#include "storage/jet/database.h"
#include "storage/jet/index_tree.h"
#include "storage/jet/row_encoder.h"
#include "storage/jet/text_codec.h"
#include "storage/jet/usage_map.h"

namespace qunbot::jet {

Status Database::SetRowCount(uint32_t tdefPage, int64_t delta, uint32_t lastAutoNumber) {
  std::string page;
  Status s = file_.Read(tdefPage, &page);
  if (!s.ok()) return s;
  uint32_t count = 0;
  SpanOf(page).U32(kTdefRowCount, &count);
  int64_t next = std::max<int64_t>(0, static_cast<int64_t>(count) + delta);
  Put32(page, kTdefRowCount, static_cast<uint32_t>(next));
  if (lastAutoNumber != 0) Put32(page, kTdefAutoNumber, lastAutoNumber);
  return file_.Write(tdefPage, page);
}

Status Database::LockTableForWrite(const std::u16string& name, FileLockGuard* lock,
                                   TableDef* table) {
  Status s = lock->Take(file_, LockKind::kExclusive);
  if (s.ok()) s = CheckFreePageMap();
  return s.ok() ? FindTable(name, table) : s;
}

// The map is read from its end: the highest marked page that holds the table's rows (old files
// have stale bits naming other pages), without listing the pages before it. A marked page past
// the end of the file is a file cut short.
Status Database::LastDataPage(const TableDef& table, uint32_t* last) {
  *last = 0;
  UsageMapView map;
  Status s = ViewMap(table.usedPagesPtr, &map);
  uint32_t beyond = 0;
  if (s.ok() && map.Next(file_.PageCount(), &beyond)) {
    return Status::Corruption("the table's page map marks page " + std::to_string(beyond) +
                              ", past the end of the file: the file was cut short");
  }
  ByteSpan page;
  for (uint32_t below = file_.PageCount(), number = 0; s.ok() && map.Last(below, &number);
       below = number) {
    s = file_.Page(number, &page);
    if (s.ok() && IsDataPageOf(page, table.page)) {
      *last = number;
      break;
    }
  }
  return s;
}

// Out of the table's maps first, then cleared and freed: a writer stopped half-way leaves a page
// nobody owns (lost space), never a free page that a table still lists.
Status Database::ReleaseDataPage(const TableDef& table, uint32_t page) {
  Status s = SetPageBit(table.usedPagesPtr, page, false);
  if (s.ok() && table.freePagesPtr != 0) s = SetPageBit(table.freePagesPtr, page, false);
  return s.ok() ? ReleasePage(page) : s;
}

Status Database::Append(const std::u16string& name, const Row& values) {
  FileLockGuard lock;
  TableDef table;
  Status s = LockTableForWrite(name, &lock, &table);
  if (!s.ok()) return s;
  std::vector<bool> given(table.columns.size(), false);
  for (size_t c = 0; c < given.size() && c < values.size(); ++c) given[c] = true;
  return EndWrite(AppendRow(table, values, given));
}

Status Database::AppendNamed(const std::u16string& name, const NamedValues& values) {
  FileLockGuard lock;
  TableDef table;
  Status s = LockTableForWrite(name, &lock, &table);
  if (!s.ok()) return s;
  Row row(table.columns.size());
  std::vector<bool> given(table.columns.size(), false);
  for (const auto& [column, value] : values) {
    size_t i = 0;
    while (i < table.columns.size() && table.columns[i].name != column) ++i;
    if (i == table.columns.size()) {
      return Status::NotFound("table \"" + Utf16ToUtf8(name) + "\" has no column \"" +
                              Utf16ToUtf8(column) + "\"");
    }
    row[i] = value;
    given[i] = true;
  }
  return EndWrite(AppendRow(table, row, given));
}

// Autonumber columns left empty get the next number: one past both the last number handed out
// (kept in the definition) and the largest in the table (rows may carry numbers given by hand).
Status Database::FillAutoNumbers(const TableDef& table, Row* values, uint32_t* last) {
  std::vector<size_t> columns;
  for (size_t c = 0; c < table.columns.size(); ++c) {
    const Column& col = table.columns[c];
    if (col.type == kLong && (col.flags & kColumnAutoNumber) && (*values)[c].IsNull())
      columns.push_back(c);
  }
  if (columns.empty()) return Status::Ok();
  ByteSpan tdef;
  Status s = file_.Page(table.page, &tdef);
  if (!s.ok()) return s;
  tdef.U32(kTdefAutoNumber, last);
  int64_t largest = *last;
  // An index on the column gives its largest number at once; without one the table is walked.
  bool scan = false;
  for (size_t c : columns) {
    bool known = false;
    int64_t inIndex = 0;
    s = LargestInIndex(table, table.columns[c].number, &known, &inIndex);
    if (!s.ok()) return s;
    if (known) largest = std::max(largest, inIndex);
    scan = scan || !known;
  }
  if (scan) {
    s = Scan(table, [&](const RowId&, const Row& row) {
      for (size_t c : columns) {
        if (row[c].kind == Value::Kind::kInt) largest = std::max<int64_t>(largest, row[c].integer);
      }
      return true;
    });
    if (!s.ok()) return s;
  }
  if (largest >= INT32_MAX)
    return Status::InvalidArgument("the autonumber has reached its largest value");
  *last = static_cast<uint32_t>(largest + 1);
  for (size_t c : columns) (*values)[c] = Value::Int(*last);
  return Status::Ok();
}

// A new row goes into the table's last data page when it fits there, else into a new page above
// it (the lowest free one, or one past the end of the file), so it always comes last in table
// order. Every refusal comes before the first write.
Status Database::AppendRow(const TableDef& table, const Row& fields,
                           const std::vector<bool>& given) {
  Row values = fields;
  values.resize(table.columns.size());
  if (!table.properties.empty()) {
    const auto defaults = DefaultExpressions(SpanOf(table.properties));
    const std::time_t now = std::time(nullptr);
    for (size_t c = 0; c < values.size(); ++c) {
      auto it = defaults.find(table.columns[c].name);
      if (!given[c] && it != defaults.end())
        values[c] = EvaluateDefault(table.columns[c], it->second, now);
    }
  }
  uint32_t lastAuto = 0;
  Status s = FillAutoNumbers(table, &values, &lastAuto);
  if (!s.ok()) return s;
  std::string row;
  std::vector<LongValueSpill> spills;
  s = EncodeRow(table, values, &row, &spills);
  if (!s.ok()) return s;
  uint32_t last = 0;
  s = LastDataPage(table, &last);
  if (!s.ok()) return s;
  std::string page;
  uint16_t slots = 0;
  bool fits = false;
  if (last != 0) {
    s = file_.Read(last, &page);
    if (!s.ok()) return s;
    SpanOf(page).U16(kDataRowCount, &slots);
    fits = ContiguousFree(page) >= row.size() + 2 && slots < kMaxRowsPerPage;
  }
  RowId id{last, slots};
  if (!fits) {
    std::vector<uint32_t> fresh;
    s = AllocatePages(1, last, &fresh);
    if (!s.ok()) return s;
    id = {fresh[0], 0};
  }
  IndexTrees indexes;
  if (table.realIndexCount > 0) {
    s = PlanRowIndexes(table, values, id, true, &indexes);
    if (!s.ok()) return s;
  }
  // The writes: a new page taken first (so the long values' pages are not it), the long values,
  // the row, the page maps for a new page, the indexes, and last the row count.
  if (!fits) {
    page = NewDataPage(table.page);
    s = PlacePage(id.page, page);
  }
  for (size_t i = 0; s.ok() && i < spills.size(); ++i) {
    std::string header;
    s = WriteLongValue(table, table.columns[spills[i].column], spills[i].bytes, &header);
    if (s.ok()) row.replace(spills[i].headerAt, header.size(), header);
  }
  if (!s.ok()) return s;
  PutRow(page, row);
  s = file_.Write(id.page, page);
  if (s.ok() && !fits) {
    s = SetPageBit(table.usedPagesPtr, id.page, true, true);
    // The free-space map lists the page rows now go to; the full one before it leaves it.
    if (s.ok() && table.freePagesPtr != 0) s = SetPageBit(table.freePagesPtr, id.page, true);
    if (s.ok() && table.freePagesPtr != 0 && last != 0)
      s = SetPageBit(table.freePagesPtr, last, false);
  }
  if (s.ok()) s = WriteIndexes(table, indexes);
  return s.ok() ? SetRowCount(table.page, +1, lastAuto) : s;
}

namespace {

// A row's bytes by its id: the slot's own, or where a moved row's pointer leads.
Status RowAt(PageFile& file, const TableDef& table, const RowId& id, ByteSpan* row) {
  ByteSpan page;
  Status s = file.Page(id.page, &page);
  if (!s.ok()) return s;
  size_t start = 0, end = 0;
  uint16_t flags = 0;
  if (!IsDataPageOf(page, table.page) || !RowBounds(page, id.slot, &start, &end, &flags) ||
      (flags & kRowDeleted)) {
    return Status::InvalidArgument(PagePrefix(id.page) + "slot " + std::to_string(id.slot) +
                                   " holds no row of the table");
  }
  *row = page.Sub(start, end - start);
  if (!(flags & kRowLookup)) return Status::Ok();
  uint32_t pointer = 0;
  if (!row->U32(0, &pointer) || !(s = file.Page(pointer >> 8, &page)).ok() ||
      !IsDataPageOf(page, table.page) || !RowBounds(page, pointer & 0xFF, &start, &end, &flags)) {
    return s.ok() ? Status::Corruption(PagePrefix(id.page) + "moved row points nowhere") : s;
  }
  *row = page.Sub(start, end - start);
  return Status::Ok();
}

}  // namespace

// Only the rows to delete are read (for their index entries and long values): a delete costs
// what it deletes, whatever the table's size.
Status Database::Delete(const std::u16string& name, const std::vector<RowId>& rows) {
  FileLockGuard lock;
  TableDef table;
  Status s = LockTableForWrite(name, &lock, &table);
  if (!s.ok() || rows.empty()) return s;
  std::vector<RowId> sorted = rows;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  // Every index entry to remove is planned, and every refusal made, before anything is written.
  IndexTrees indexes;
  std::vector<std::pair<size_t, std::string>> longValues;  // column, header
  Row values;
  for (const RowId& id : sorted) {
    ByteSpan bytes;
    RowFields fields;
    s = RowAt(file_, table, id, &bytes);
    if (s.ok()) s = fields.Parse(table, bytes);
    if (s.ok() && table.realIndexCount > 0) s = DecodeRow(table, bytes, &values);
    if (s.ok() && table.realIndexCount > 0) s = PlanRowIndexes(table, values, id, false, &indexes);
    for (size_t c = 0; s.ok() && c < table.columns.size(); ++c) {
      const Column& column = table.columns[c];
      ByteSpan data;
      bool present = false;
      if ((column.type == kMemo || column.type == kOle) && fields.Find(column, &data, &present) &&
          present) {
        longValues.emplace_back(c, std::string(reinterpret_cast<const char*>(data.data),
                                               std::min<size_t>(data.size, 12)));
      }
    }
    if (!s.ok()) return s;
  }
  std::set<uint32_t> touched;
  std::string page, other;
  for (size_t i = 0; i < sorted.size();) {
    const uint32_t number = sorted[i].page;
    s = file_.Read(number, &page);
    if (!s.ok()) return s;
    for (; i < sorted.size() && sorted[i].page == number; ++i) {
      size_t start = 0, end = 0;
      uint16_t flags = 0;
      if (!RowBounds(page, sorted[i].slot, &start, &end, &flags)) continue;
      if (flags & kRowLookup) {
        // Free the moved row too, on its own page.
        uint32_t pointer = 0;
        SpanOf(page).U32(start, &pointer);
        const uint32_t target = pointer >> 8;
        if (target != number && file_.Read(target, &other).ok() &&
            IsDataPageOf(other, table.page)) {
          MarkRowDeleted(other, pointer & 0xFF);
          s = file_.Write(target, other);
          if (!s.ok()) return s;
          touched.insert(target);
        }
      }
      MarkRowDeleted(page, sorted[i].slot);
    }
    s = file_.Write(number, page);
    if (!s.ok()) return s;
    touched.insert(number);
  }
  s = WriteIndexes(table, indexes);
  if (s.ok()) s = SetRowCount(table.page, -static_cast<int64_t>(sorted.size()));
  // Once the rows are gone: their long values, then the pages left without rows.
  for (size_t i = 0; s.ok() && i < longValues.size(); ++i) {
    s = DeleteLongValue(table, table.columns[longValues[i].first], SpanOf(longValues[i].second));
  }
  for (auto it = touched.begin(); s.ok() && it != touched.end(); ++it) {
    ByteSpan view;
    s = file_.Page(*it, &view);
    if (!s.ok()) break;
    if (LiveRows(view) == 0) {
      s = ReleaseDataPage(table, *it);
    } else if (table.freePagesPtr != 0) {
      s = SetPageBit(table.freePagesPtr, *it, true);
    }
  }
  return EndWrite(s);
}

}  // namespace qunbot::jet
