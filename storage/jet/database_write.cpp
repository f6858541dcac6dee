// Writing: appends, deletes and the page maps they touch. Part of Database.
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

// The global map on page 1 lists free pages, pages past the end of the file included; a page
// the engine adds is taken out of it, so that Jet never hands it out again.
Status Database::AppendPage(const std::string& content, uint32_t* number) {
  *number = file_.PageCount();
  Status s = file_.Write(*number, content);
  return s.ok() ? SetPageBit(kGlobalMapPointer, *number, false) : s;
}

Status Database::SetPageBit(uint32_t pointer, uint32_t number, bool on) {
  auto flip = [on](std::string& bytes, size_t at, uint32_t bit) {
    uint8_t byte = static_cast<uint8_t>(bytes[at]);
    bytes[at] = static_cast<char>(on ? byte | 1 << bit : byte & ~(1 << bit));
  };
  std::string page;
  size_t start = 0, end = 0;
  Status s = ReadMapRow(pointer, &page, &start, &end);
  if (!s.ok()) return s;
  ByteSpan map = SpanOf(page).Sub(start, end - start);
  uint8_t type = 0;
  uint32_t first = 0;
  map.U8(0, &type);
  if (type == 0 && map.U32(1, &first) && number >= first && 5 + (number - first) / 8 < map.size) {
    flip(page, start + 5 + (number - first) / 8, (number - first) % 8);
    return file_.Write(pointer >> 8, page);
  }
  uint32_t mapPage = 0;
  if (type == 1 && map.U32(1 + 4 * (number / kPagesPerMapPage), &mapPage) && mapPage != 0 &&
      mapPage < file_.PageCount()) {
    std::string bits;
    s = file_.Read(mapPage, &bits);
    if (!s.ok() || bits[0] != 0x05) return s;
    uint32_t bit = number % kPagesPerMapPage;
    flip(bits, 4 + bit / 8, bit % 8);
    return file_.Write(mapPage, bits);
  }
  return Status::Ok();
}

Status Database::AddPageToMap(uint32_t pointer, uint32_t newPage) {
  std::string page;
  size_t start = 0, end = 0;
  Status s = ReadMapRow(pointer, &page, &start, &end);
  if (!s.ok()) return s;
  std::string map = page.substr(start, end - start);
  if (map.empty()) return Status::Corruption("empty usage map");
  if (map[0] == 0 && !MarkInlinePage(map, newPage)) {
    // The inline bitmap cannot reach the page: turn the map into a reference map whose
    // bitmap pages cover every page it marked and the new one.
    std::vector<uint32_t> pages;
    s = DecodeUsageMap(SpanOf(map), file_.PageCount(), nullptr, &pages);
    if (!s.ok()) return s;
    pages.push_back(newPage);
    std::string ref(map.size(), '\0');
    ref[0] = 0x01;
    std::vector<std::string> bitmapPages;
    for (uint32_t p : pages) {
      size_t group = p / kPagesPerMapPage;
      if (1 + 4 * (group + 1) > ref.size()) return Status::NotSupported("usage map is full");
      uint32_t mapPage = 0;
      SpanOf(ref).U32(1 + 4 * group, &mapPage);
      if (mapPage == 0) {
        std::string fresh(kPageSize, '\0');
        fresh[0] = 0x05;
        fresh[1] = 0x01;
        s = AppendPage(fresh, &mapPage);
        if (!s.ok()) return s;
        Put32(ref, 1 + 4 * group, mapPage);
      }
    }
    for (uint32_t p : pages) {
      uint32_t mapPage = 0;
      SpanOf(ref).U32(1 + 4 * (p / kPagesPerMapPage), &mapPage);
      std::string bits;
      s = file_.Read(mapPage, &bits);
      if (!s.ok()) return s;
      uint32_t bit = p % kPagesPerMapPage;
      bits[4 + bit / 8] = static_cast<char>(bits[4 + bit / 8] | (1 << (bit % 8)));
      s = file_.Write(mapPage, bits);
      if (!s.ok()) return s;
    }
    s = file_.Sync();
    if (!s.ok()) return s;
    map = ref;
  } else if (map[0] == 1) {
    size_t group = newPage / kPagesPerMapPage;
    if (1 + 4 * (group + 1) > map.size()) return Status::NotSupported("usage map is full");
    uint32_t mapPage = 0;
    SpanOf(map).U32(1 + 4 * group, &mapPage);
    std::string bits(kPageSize, '\0');
    if (mapPage == 0) {
      bits[0] = 0x05;
      bits[1] = 0x01;
      s = AppendPage(bits, &mapPage);
      if (!s.ok()) return s;
      Put32(map, 1 + 4 * group, mapPage);
    } else {
      s = file_.Read(mapPage, &bits);
      if (!s.ok()) return s;
      if (bits[0] != 0x05) return Status::Corruption(PagePrefix(mapPage) + "not a map page");
    }
    uint32_t bit = newPage % kPagesPerMapPage;
    bits[4 + bit / 8] = static_cast<char>(bits[4 + bit / 8] | (1 << (bit % 8)));
    s = file_.Write(mapPage, bits);
    if (!s.ok()) return s;
  } else if (map[0] != 0) {
    return Status::Corruption("unknown usage map type");
  }
  page.replace(start, map.size(), map);
  return file_.Write(pointer >> 8, page);
}

Status Database::LockTableForWrite(const std::u16string& name, FileLockGuard* lock, TableDef* table) {
  Status s = lock->Take(file_, LockKind::kExclusive);
  if (!s.ok()) return s;
  return FindTable(name, table);
}

Status Database::Append(const std::u16string& name, const Row& values) {
  FileLockGuard lock;
  TableDef table;
  Status s = LockTableForWrite(name, &lock, &table);
  if (!s.ok()) return s;
  std::vector<bool> given(table.columns.size(), false);
  for (size_t c = 0; c < given.size() && c < values.size(); ++c) given[c] = true;
  return AppendRow(table, values, given);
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
  return AppendRow(table, row, given);
}

// Autonumber columns left empty get the next number: one past both the last number handed out
// (kept in the definition) and the largest in the table (rows may carry numbers given by hand).
Status Database::FillAutoNumbers(const TableDef& table, Row* values, uint32_t* last) {
  std::vector<size_t> columns;
  for (size_t c = 0; c < table.columns.size(); ++c) {
    const Column& col = table.columns[c];
    if (col.type == kLong && (col.flags & kColumnAutoNumber) && (*values)[c].IsNull()) columns.push_back(c);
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
  if (largest >= INT32_MAX) return Status::InvalidArgument("the autonumber has reached its largest value");
  *last = static_cast<uint32_t>(largest + 1);
  for (size_t c : columns) (*values)[c] = Value::Int(*last);
  return Status::Ok();
}

Status Database::AppendRow(const TableDef& table, const Row& fields, const std::vector<bool>& given) {
  Row values = fields;
  values.resize(table.columns.size());
  if (!table.properties.empty()) {
    const auto defaults = DefaultExpressions(SpanOf(table.properties));
    const std::time_t now = std::time(nullptr);
    for (size_t c = 0; c < values.size(); ++c) {
      auto it = defaults.find(table.columns[c].name);
      if (!given[c] && it != defaults.end()) values[c] = EvaluateDefault(table.columns[c], it->second, now);
    }
  }
  uint32_t lastAuto = 0;
  Status s = FillAutoNumbers(table, &values, &lastAuto);
  if (!s.ok()) return s;
  std::string row;
  s = EncodeRow(table, values, &row);
  if (!s.ok()) return s;
  std::vector<uint32_t> pages;
  s = TablePages(table, &pages);
  if (!s.ok()) return s;
  // Only the table's last data page is used, so a new row always comes last in table order.
  std::string page;
  bool fits = false;
  uint32_t target = 0;
  for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
    s = file_.Read(*it, &page);
    if (!s.ok()) return s;
    if (!IsDataPageOf(page, table.page)) continue;
    uint16_t count = 0;
    SpanOf(page).U16(kDataRowCount, &count);
    fits = ContiguousFree(page) >= row.size() + 2 && count < 255;
    target = *it;
    break;
  }
  RowId id{fits ? target : file_.PageCount(), 0};
  if (fits) SpanOf(page).U16(kDataRowCount, &id.slot);
  // Every index entry is planned, and every refusal made, before anything is written.
  IndexTrees indexes;
  if (table.realIndexCount > 0) {
    s = PlanRowIndexes(table, values, id, true, &indexes);
    if (!s.ok()) return s;
  }
  if (fits) {
    PutRow(page, row);
    s = file_.Write(target, page);
  } else {
    // A new page at the end of the file: written first, then made part of the table.
    uint32_t fresh = 0;
    page = NewDataPage(table.page);
    PutRow(page, row);
    s = AppendPage(page, &fresh);
    if (s.ok()) s = file_.Sync();
    if (s.ok()) s = AddPageToMap(table.usedPagesPtr, fresh);
    if (s.ok()) s = file_.Sync();
    if (s.ok() && table.freePagesPtr != 0) s = AddPageToMap(table.freePagesPtr, fresh);
  }
  if (s.ok()) s = file_.Sync();
  if (s.ok()) s = WriteIndexes(table, indexes);
  if (s.ok()) s = SetRowCount(table.page, +1, lastAuto);
  return s.ok() ? file_.Sync() : s;
}

Status Database::Delete(const std::u16string& name, const std::vector<RowId>& rows) {
  FileLockGuard lock;
  TableDef table;
  Status s = LockTableForWrite(name, &lock, &table);
  if (!s.ok()) return s;
  if (rows.empty()) return Status::Ok();
  std::vector<RowId> sorted = rows;
  std::sort(sorted.begin(), sorted.end(),
            [](const RowId& a, const RowId& b) { return a.page != b.page ? a.page < b.page : a.slot < b.slot; });
  sorted.erase(std::unique(sorted.begin(), sorted.end(),
                           [](const RowId& a, const RowId& b) { return a.page == b.page && a.slot == b.slot; }),
               sorted.end());
  // Every index entry to remove is planned, and every refusal made, before anything is written.
  IndexTrees indexes;
  if (table.realIndexCount > 0) {
    std::set<std::pair<uint32_t, uint16_t>> doomed;
    for (const RowId& id : sorted) doomed.insert({id.page, id.slot});
    Status planned = Status::Ok();
    s = Scan(table, [&](const RowId& id, const Row& row) {
      if (doomed.count({id.page, id.slot})) planned = PlanRowIndexes(table, row, id, false, &indexes);
      return planned.ok();
    });
    if (!s.ok()) return s;
    if (!planned.ok()) return planned;
  }
  std::string page, other;
  size_t deleted = 0;
  for (size_t i = 0; i < sorted.size();) {
    uint32_t number = sorted[i].page;
    s = file_.Read(number, &page);
    if (!s.ok()) return s;
    if (!IsDataPageOf(page, table.page)) return Status::InvalidArgument("row is not in the table");
    for (; i < sorted.size() && sorted[i].page == number; ++i) {
      size_t start = 0, end = 0;
      uint16_t flags = 0;
      uint16_t slot = sorted[i].slot;
      if (!RowBounds(page, slot, &start, &end, &flags) || (flags & kRowDeleted)) continue;
      if (flags & kRowLookup) {
        // Free the moved row too, on its own page.
        uint32_t pointer = 0;
        SpanOf(page).U32(start, &pointer);
        uint32_t target = pointer >> 8;
        if (target != number && file_.Read(target, &other).ok() && IsDataPageOf(other, table.page)) {
          uint16_t raw = 0;
          SpanOf(other).U16(kDataOffsets + 2 * (pointer & 0xFF), &raw);
          Put16(other, kDataOffsets + 2 * (pointer & 0xFF), raw | kRowDeleted | kRowLookup);
          s = file_.Write(target, other);
          if (!s.ok()) return s;
        }
      }
      uint16_t raw = 0;
      SpanOf(page).U16(kDataOffsets + 2 * slot, &raw);
      // Jet marks a deleted row with both flag bits; readers that take either bit for
      // "deleted" then agree on it.
      Put16(page, kDataOffsets + 2 * slot, raw | kRowDeleted | kRowLookup);
      uint16_t free = 0;
      SpanOf(page).U16(kDataFreeSpace, &free);
      Put16(page, kDataFreeSpace, static_cast<uint32_t>(std::min<size_t>(free + (end - start), 0xFFFF)));
      ++deleted;
    }
    s = file_.Write(number, page);
    if (!s.ok()) return s;
  }
  s = file_.Sync();
  if (s.ok()) s = WriteIndexes(table, indexes);
  if (s.ok()) s = SetRowCount(table.page, -static_cast<int64_t>(deleted));
  return s.ok() ? file_.Sync() : s;
}

}  // namespace qunbot::jet
