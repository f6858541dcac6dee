#include "storage/jet/database.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "storage/jet/bytes.h"
#include "storage/jet/data_page.h"
#include "storage/jet/row_cursor.h"
#include "storage/jet/text_codec.h"
#include "storage/jet/usage_map.h"

namespace qunbot::jet {
namespace {

int64_t SignedOf(const Value& v) { return v.kind == Value::Kind::kInt ? v.integer : 0; }

}  // namespace

Status Database::Open(const std::filesystem::path& path, bool writable,
                      std::unique_ptr<Database>* out) {
  std::unique_ptr<Database> db(new Database());
  Status s = db->file_.Open(path, writable);
  return s.ok() ? Finish(std::move(db), writable, out) : s;
}

Status Database::OpenBytes(std::string bytes, bool writable, std::unique_ptr<Database>* out) {
  std::unique_ptr<Database> db(new Database());
  Status s = db->file_.OpenBytes(std::move(bytes), writable);
  return s.ok() ? Finish(std::move(db), writable, out) : s;
}

Status Database::Finish(std::unique_ptr<Database> db, bool writable,
                        std::unique_ptr<Database>* out) {
  auto check = [&db] {
    TableDef catalog;
    std::string first;
    Status s = db->ReadTableDef(kSystemTablesPage, &catalog, &first);
    if (!s.ok()) return Status::Corruption("no system catalog: " + s.message());
    return db->CheckExtent();
  };
  // Read without the lock, so that a file another program holds opens all the same. What looks
  // cut short may be another program's write half-way (a map that names a page it is about to
  // add): looked at again under the shared lock, once that write is done.
  Status s = check();
  if (s.code() == Status::Code::kCorruption) {
    FileLockGuard lock;
    if (db->HoldLock(LockKind::kShared, &lock).ok()) s = check();
  }
  if (!s.ok()) return s;
  // The repair does not wait for the lock: when another writer holds it, the repair runs at
  // the next open instead.
  if (writable) {
    db->file_.SetLockTimeout(0);
    s = db->RepairRowCounts();
    db->file_.SetLockTimeout(kDefaultLockTimeoutMs);
    if (s.code() == Status::Code::kCorruption) return s;
  }
  *out = std::move(db);
  return Status::Ok();
}

// A file cut short: what the file's own pages name must lie inside it. The catalog names each
// table's definition; a definition names the table's page maps, its indexes' maps and roots and
// its long-value columns' maps; each map names the pages it marks.
Status Database::CheckExtent() {
  Status s = CheckFreePageMap();
  if (!s.ok()) return s;
  std::vector<CatalogEntry> entries;
  s = Catalog(&entries);
  if (!s.ok()) return s;
  const uint32_t end = file_.PageCount();
  auto cut = [&](const std::u16string& name, const std::string& what, uint32_t page) {
    return Status::Corruption("table \"" + Utf16ToUtf8(name) + "\": " + what + " is page " +
                              std::to_string(page) + ", past the end of the file (" +
                              std::to_string(end) + " pages): the file was cut short");
  };
  std::vector<uint32_t> pages;
  for (const CatalogEntry& e : entries) {
    if (e.type != 1 || e.TdefPage() == 0) continue;
    if (e.TdefPage() >= end) return cut(e.name, "its definition", e.TdefPage());
    TableDef t;
    std::string first;
    s = ReadTableDef(e.TdefPage(), &t, &first);
    if (s.code() != Status::Code::kOk) {
      // A linked table's id names no definition page; a chain into the void is a cut file.
      if (s.message().find("past the end") != std::string::npos) return s;
      continue;
    }
    std::vector<std::pair<std::string, uint32_t>> maps = {{"its page map", t.usedPagesPtr},
                                                          {"its free-space map", t.freePagesPtr}};
    for (const RealIndex& r : t.realIndexes) {
      if (r.firstPage >= end) return cut(e.name, "an index's root", r.firstPage);
      maps.push_back({"an index's page map", r.usedPagesPtr});
    }
    for (const LongValueMaps& l : t.longValueMaps) {
      maps.push_back({"a long-value column's page map", l.usedPagesPtr});
      maps.push_back({"a long-value column's free-space map", l.freePagesPtr});
    }
    for (const auto& [what, pointer] : maps) {
      if (pointer == 0) continue;
      if ((pointer >> 8) >= end) return cut(e.name, what, pointer >> 8);
      s = MapPages(pointer, &pages);
      if (!s.ok())
        return Status::Corruption("table \"" + Utf16ToUtf8(e.name) + "\", " + what + ": " +
                                  s.message());
    }
  }
  return Status::Ok();
}

// A writer killed between a row and the row count leaves the stored count one off (a delete:
// off by its rows), and its index changes, which come between the two, maybe half made.
// Detection is a count of the live slots of each table's pages, read from their offset tables
// without decoding a row, against the stored count.
Status Database::RepairRowCounts() {
  FileLockGuard lock;
  Status s = lock.Take(file_, LockKind::kExclusive);
  if (s.ok()) s = CheckFreePageMap();
  if (!s.ok()) return s;
  std::vector<CatalogEntry> entries;
  s = Catalog(&entries);
  if (!s.ok()) return s;
  bool repaired = false;
  for (const CatalogEntry& e : entries) {
    if (e.type != 1 || e.TdefPage() == 0 || e.TdefPage() >= file_.PageCount()) continue;
    TableDef table;
    std::string first;
    uint64_t live = 0;
    if (!ReadTableDef(e.TdefPage(), &table, &first).ok() || !CountRows(table, &live).ok()) continue;
    if (live == table.rowCount || live > UINT32_MAX) continue;
    // The writer was stopped after its rows and before its count: its index pages may be half
    // changed too. They are laid out afresh from the rows before the count is set.
    if (table.realIndexCount > 0) {
      s = RebuildIndexes(table);
      if (!s.ok()) return s;
    }
    s = SetRowCount(table.page, static_cast<int64_t>(live) - table.rowCount);
    if (!s.ok()) return s;
    repaired = true;
  }
  return repaired ? EndWrite(Status::Ok()) : Status::Ok();
}

// Table definition chain: docs/jet4-format.md, "Table definition".
Status Database::ReadTableDef(uint32_t page, TableDef* table, std::string* firstPage) {
  std::string bytes, next;
  Status s = file_.Read(page, &bytes);
  if (!s.ok()) return s;
  if (bytes[0] != 0x02) return Status::Corruption(PagePrefix(page) + "not a table definition");
  *firstPage = bytes;
  std::set<uint32_t> seen{page};
  uint32_t link = 0;
  SpanOf(bytes).U32(4, &link);
  while (link != 0) {
    if (!seen.insert(link).second || seen.size() > kMaxChainPages) {
      return Status::Corruption(PagePrefix(page) + "definition chain loops");
    }
    s = file_.Read(link, &next);
    if (!s.ok()) return s;
    if (next[0] != 0x02) return Status::Corruption(PagePrefix(link) + "broken definition chain");
    bytes.append(next, 8, std::string::npos);
    SpanOf(next).U32(4, &link);
  }
  return ParseTableDef(bytes, page, table);
}

Status Database::Catalog(std::vector<CatalogEntry>* entries) {
  entries->clear();
  TableDef sys;
  std::string first;
  Status s = ReadTableDef(kSystemTablesPage, &sys, &first);
  if (!s.ok()) return s;
  int id = -1, parent = -1, name = -1, type = -1, flags = -1, properties = -1;
  for (size_t i = 0; i < sys.columns.size(); ++i) {
    const std::u16string& n = sys.columns[i].name;
    if (n == u"Id") id = static_cast<int>(i);
    if (n == u"ParentId") parent = static_cast<int>(i);
    if (n == u"Name") name = static_cast<int>(i);
    if (n == u"Type") type = static_cast<int>(i);
    if (n == u"Flags") flags = static_cast<int>(i);
    if (n == u"LvProp") properties = static_cast<int>(i);
  }
  if (id < 0 || name < 0 || type < 0) return Status::Corruption("catalog lacks Id, Name or Type");
  return Scan(sys, [&](const RowId&, const Row& row) {
    CatalogEntry e;
    e.id = static_cast<int32_t>(SignedOf(row[id]));
    if (parent >= 0) e.parentId = static_cast<int32_t>(SignedOf(row[parent]));
    e.name = row[name].text;
    e.type = static_cast<int32_t>(SignedOf(row[type]));
    if (flags >= 0) e.flags = static_cast<int32_t>(SignedOf(row[flags]));
    if (properties >= 0) e.properties = row[properties].bytes;
    entries->push_back(std::move(e));
    return true;
  });
}

Status Database::UserTables(std::vector<std::u16string>* names) {
  names->clear();
  std::vector<CatalogEntry> entries;
  Status s = Catalog(&entries);
  for (const CatalogEntry& e : entries) {
    if (e.IsUserTable()) names->push_back(e.name);
  }
  return s;
}

Status Database::FindTable(const std::u16string& name, TableDef* table) {
  std::vector<CatalogEntry> entries;
  Status s = Catalog(&entries);
  if (!s.ok()) return s;
  for (const CatalogEntry& e : entries) {
    if (e.type == 1 && e.name == name) {
      std::string first;
      s = ReadTableDef(e.TdefPage(), table, &first);
      table->properties = e.properties;
      return s;
    }
  }
  return Status::NotFound("no table named \"" + Utf16ToUtf8(name) + "\"");
}

Status Database::ScanRows(const TableDef& table, const RawRowVisitor& visit) {
  RowCursor rows(*this, table);
  while (rows.Next()) {
    Status s = visit(rows.id(), rows.row());
    if (s.code() == Status::Code::kNotFound) return Status::Ok();  // the visitor is done
    if (!s.ok()) return s;
  }
  return rows.status();
}

Status Database::Scan(const TableDef& table, const RowVisitor& visit) {
  Row row;
  return ScanRows(table, [&](const RowId& id, ByteSpan bytes) {
    Status s = DecodeRow(table, bytes, &row);
    if (!s.ok()) return Status::Corruption(PagePrefix(id.page) + s.message());
    return visit(id, row) ? Status::Ok() : Status::NotFound("stop");
  });
}

Status Database::CountRows(const TableDef& table, uint64_t* count) {
  *count = 0;
  UsageMapView map;
  Status s = ViewMap(table.usedPagesPtr, &map);
  ByteSpan page;
  for (uint32_t number = 0; s.ok() && map.Next(number, &number); ++number) {
    s = file_.Page(number, &page);
    if (!s.ok() || !IsDataPageOf(page, table.page)) continue;
    uint16_t rows = 0;
    page.U16(kDataRowCount, &rows);
    for (uint16_t slot = 0; slot < rows; ++slot) {
      size_t start = 0, end = 0;
      uint16_t flags = 0;
      if (RowBounds(page, slot, &start, &end, &flags) && !(flags & kRowDeleted)) ++*count;
    }
  }
  return s;
}

}  // namespace qunbot::jet
