#include "storage/jet/database.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "storage/jet/bytes.h"
#include "storage/jet/data_page.h"
#include "storage/jet/row_encoder.h"
#include "storage/jet/text_codec.h"
#include "storage/jet/usage_map.h"

namespace qunbot::jet {
namespace {

constexpr uint32_t kGlobalMapPointer = 1 << 8;  // page 1, row 0

std::string PagePrefix(uint32_t n) { return "page " + std::to_string(n) + ": "; }

int64_t SignedOf(const Value& v) { return v.kind == Value::Kind::kInt ? v.integer : 0; }

}  // namespace

Status Database::Open(const std::filesystem::path& path, bool writable,
                      std::unique_ptr<Database>* out) {
  std::unique_ptr<Database> db(new Database());
  Status s = db->file_.Open(path, writable);
  if (!s.ok()) return s;
  TableDef catalog;
  std::string first;
  s = db->ReadTableDef(kSystemTablesPage, &catalog, &first);
  if (!s.ok()) return Status::Corruption("no system catalog: " + s.message());
  *out = std::move(db);
  return Status::Ok();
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
  int id = -1, parent = -1, name = -1, type = -1, flags = -1;
  for (size_t i = 0; i < sys.columns.size(); ++i) {
    const std::u16string& n = sys.columns[i].name;
    if (n == u"Id") id = static_cast<int>(i);
    if (n == u"ParentId") parent = static_cast<int>(i);
    if (n == u"Name") name = static_cast<int>(i);
    if (n == u"Type") type = static_cast<int>(i);
    if (n == u"Flags") flags = static_cast<int>(i);
  }
  if (id < 0 || name < 0 || type < 0) return Status::Corruption("catalog lacks Id, Name or Type");
  return Scan(sys, [&](const RowId&, const Row& row) {
    CatalogEntry e;
    e.id = static_cast<int32_t>(SignedOf(row[id]));
    if (parent >= 0) e.parentId = static_cast<int32_t>(SignedOf(row[parent]));
    e.name = row[name].text;
    e.type = static_cast<int32_t>(SignedOf(row[type]));
    if (flags >= 0) e.flags = static_cast<int32_t>(SignedOf(row[flags]));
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
      return ReadTableDef(e.TdefPage(), table, &first);
    }
  }
  return Status::NotFound("no table named \"" + Utf16ToUtf8(name) + "\"");
}

Status Database::ReadMapRow(uint32_t pointer, std::string* page, size_t* start, size_t* end) {
  uint32_t number = pointer >> 8;
  Status s = file_.Read(number, page);
  if (!s.ok()) return s;
  uint16_t flags = 0;
  if (!RowBounds(*page, pointer & 0xFF, start, end, &flags)) {
    return Status::Corruption(PagePrefix(number) + "bad usage map row");
  }
  return Status::Ok();
}

Status Database::TablePages(const TableDef& table, std::vector<uint32_t>* pages) {
  std::string page;
  size_t start = 0, end = 0;
  Status s = ReadMapRow(table.usedPagesPtr, &page, &start, &end);
  if (!s.ok()) return s;
  ByteSpan map = SpanOf(page).Sub(start, end - start);
  return DecodeUsageMap(map, file_.PageCount(),
                        [this](uint32_t n, std::string* out) { return file_.Read(n, out).ok(); },
                        pages);
}

Status Database::Scan(const TableDef& table, const RowVisitor& visit) {
  std::vector<uint32_t> pages;
  Status s = TablePages(table, &pages);
  if (!s.ok()) return s;
  std::string page, other;
  Row row;
  for (uint32_t number : pages) {
    s = file_.Read(number, &page);
    if (!s.ok()) return s;
    if (!IsDataPageOf(page, table.page)) continue;  // stale map bits name other pages
    uint16_t count = 0;
    SpanOf(page).U16(kDataRowCount, &count);
    for (uint16_t slot = 0; slot < count; ++slot) {
      size_t start = 0, end = 0;
      uint16_t flags = 0;
      if (!RowBounds(page, slot, &start, &end, &flags) || (flags & kRowDeleted)) continue;
      RowId id{number, slot};
      ByteSpan bytes = SpanOf(page).Sub(start, end - start);
      if (flags & kRowLookup) {
        // A moved row: the slot holds a pointer to where the row now lives.
        uint32_t pointer = 0;
        if (!bytes.U32(0, &pointer)) return Status::Corruption(PagePrefix(number) + "bad row pointer");
        s = file_.Read(pointer >> 8, &other);
        if (!s.ok()) return s;
        uint16_t f2 = 0;
        if (!IsDataPageOf(other, table.page) ||
            !RowBounds(other, pointer & 0xFF, &start, &end, &f2)) {
          return Status::Corruption(PagePrefix(number) + "moved row points nowhere");
        }
        bytes = SpanOf(other).Sub(start, end - start);
      }
      s = DecodeRow(table, bytes, &row);
      if (!s.ok()) return Status::Corruption(PagePrefix(number) + s.message());
      if (!visit(id, row)) return Status::Ok();
    }
  }
  return Status::Ok();
}

Status Database::CountRows(const TableDef& table, uint64_t* count) {
  *count = 0;
  std::vector<uint32_t> pages;
  Status s = TablePages(table, &pages);
  if (!s.ok()) return s;
  std::string page;
  for (uint32_t number : pages) {
    s = file_.Read(number, &page);
    if (!s.ok()) return s;
    if (!IsDataPageOf(page, table.page)) continue;
    uint16_t rows = 0;
    SpanOf(page).U16(kDataRowCount, &rows);
    for (uint16_t slot = 0; slot < rows; ++slot) {
      size_t start = 0, end = 0;
      uint16_t flags = 0;
      if (RowBounds(page, slot, &start, &end, &flags) && !(flags & kRowDeleted)) ++*count;
    }
  }
  return Status::Ok();
}

// Row layout: docs/jet4-format.md, "Row".
Status Database::DecodeRow(const TableDef& table, ByteSpan b, Row* row) {
  row->assign(table.columns.size(), Value());
  uint16_t rowCols = 0;
  if (!b.U16(0, &rowCols)) return Status::Corruption("row too short");
  size_t maskLength = (rowCols + 7) / 8;
  if (b.size < 2 + maskLength) return Status::Corruption("row shorter than its null mask");
  size_t maskAt = b.size - maskLength;
  auto present = [&](uint16_t number) {
    return number < rowCols && (b.data[maskAt + number / 8] >> (number % 8) & 1);
  };
  uint16_t varLen = 0, eod = 0;
  std::vector<uint16_t> varOffsets;
  if (table.varCols > 0) {
    if (!b.U16(maskAt - 2, &varLen) || maskAt < 4 + 2 * static_cast<size_t>(varLen) ||
        !b.U16(maskAt - 4 - 2 * static_cast<size_t>(varLen), &eod)) {
      return Status::Corruption("bad variable-column table");
    }
    varOffsets.resize(varLen);
    for (uint16_t j = 0; j < varLen; ++j) b.U16(maskAt - 4 - 2 * static_cast<size_t>(j), &varOffsets[j]);
  }
  for (size_t i = 0; i < table.columns.size(); ++i) {
    const Column& c = table.columns[i];
    Value& v = (*row)[i];
    if (c.type == kBool) {
      v.kind = Value::Kind::kBool;
      v.integer = present(c.number) ? 1 : 0;
      continue;
    }
    if (!present(c.number)) continue;
    ByteSpan data;
    if (c.IsFixed()) {
      data = b.Sub(2 + static_cast<size_t>(c.fixedOffset), c.length);
      if (data.data == nullptr) return Status::Corruption("fixed column past the row's end");
    } else {
      if (c.varIndex >= varLen) continue;
      size_t from = varOffsets[c.varIndex];
      size_t to = c.varIndex + 1 < varLen ? varOffsets[c.varIndex + 1] : eod;
      if (from > to || to > maskAt) return Status::Corruption("variable column past the row's end");
      data = b.Sub(from, to - from);
    }
    uint8_t u8 = 0;
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    uint64_t u64 = 0;
    switch (c.type) {
      case kByte:
        data.U8(0, &u8);
        v = Value::Int(u8);
        break;
      case kInt:
        data.U16(0, &u16);
        v = Value::Int(static_cast<int16_t>(u16));
        break;
      case kLong:
        data.U32(0, &u32);
        v = Value::Int(static_cast<int32_t>(u32));
        break;
      case kMoney:
        data.U64(0, &u64);
        v.kind = Value::Kind::kFloat;
        v.number = static_cast<double>(static_cast<int64_t>(u64)) / 10000.0;
        break;
      case kFloat: {
        data.U32(0, &u32);
        float f;
        std::memcpy(&f, &u32, sizeof f);
        v.kind = Value::Kind::kFloat;
        v.number = f;
        break;
      }
      case kDouble:
      case kDateTime:
        data.F64(0, &v.number);
        v.kind = c.type == kDouble ? Value::Kind::kFloat : Value::Kind::kDate;
        break;
      case kText:
        v = Value::Text(DecodeJetText(data));
        break;
      case kMemo:
      case kOle: {
        std::string bytes;
        Status s = ReadLongValue(data, &bytes);
        if (!s.ok()) return s;
        if (c.type == kMemo) {
          v = Value::Text(DecodeJetText(SpanOf(bytes)));
        } else {
          v.kind = Value::Kind::kBytes;
          v.bytes = std::move(bytes);
        }
        break;
      }
      default:
        v.kind = Value::Kind::kBytes;
        v.bytes = std::string(reinterpret_cast<const char*>(data.data), data.size);
        break;
    }
  }
  return Status::Ok();
}

// Long values (memo, OLE): docs/jet4-format.md, "Long values".
Status Database::ReadLongValue(ByteSpan header, std::string* out) {
  out->clear();
  uint32_t lengthAndType = 0, pointer = 0;
  if (!header.U32(0, &lengthAndType) || !header.U32(4, &pointer)) {
    return Status::Corruption("short long-value header");
  }
  size_t length = lengthAndType & 0x3FFFFFFF;
  uint8_t kind = static_cast<uint8_t>(lengthAndType >> 24) & 0xC0;
  if (kind == 0x80) {
    ByteSpan inline_ = header.Sub(12, std::min(length, header.size >= 12 ? header.size - 12 : 0));
    out->assign(reinterpret_cast<const char*>(inline_.data), inline_.size);
    return Status::Ok();
  }
  std::string page;
  std::set<uint32_t> seen;
  while (pointer != 0 && out->size() < length) {
    if (!seen.insert(pointer).second) return Status::Corruption("long value chain loops");
    Status s = file_.Read(pointer >> 8, &page);
    if (!s.ok()) return s;
    size_t start = 0, end = 0;
    uint16_t flags = 0;
    if (page[0] != 0x01 || !RowBounds(page, pointer & 0xFF, &start, &end, &flags)) {
      return Status::Corruption(PagePrefix(pointer >> 8) + "bad long value row");
    }
    ByteSpan part = SpanOf(page).Sub(start, end - start);
    if (kind == 0x40) {
      out->append(reinterpret_cast<const char*>(part.data), std::min(part.size, length));
      return Status::Ok();
    }
    if (!part.U32(0, &pointer)) return Status::Corruption("short long value row");
    out->append(reinterpret_cast<const char*>(part.data) + 4,
                std::min(part.size - 4, length - out->size()));
  }
  return Status::Ok();
}

Status Database::SetRowCount(uint32_t tdefPage, int64_t delta) {
  std::string page;
  Status s = file_.Read(tdefPage, &page);
  if (!s.ok()) return s;
  uint32_t count = 0;
  SpanOf(page).U32(kTdefRowCount, &count);
  int64_t next = std::max<int64_t>(0, static_cast<int64_t>(count) + delta);
  Put32(page, kTdefRowCount, static_cast<uint32_t>(next));
  return file_.Write(tdefPage, page);
}

// The global map on page 1 lists free pages, pages past the end of the file included; a page
// the engine adds is taken out of it, so that Jet never hands it out again.
Status Database::AppendPage(const std::string& content, uint32_t* number) {
  *number = file_.PageCount();
  Status s = file_.Write(*number, content);
  if (!s.ok()) return s;
  std::string page;
  size_t start = 0, end = 0;
  s = ReadMapRow(kGlobalMapPointer, &page, &start, &end);
  if (!s.ok()) return s;
  ByteSpan map = SpanOf(page).Sub(start, end - start);
  uint8_t type = 0;
  uint32_t first = 0;
  map.U8(0, &type);
  if (type == 0 && map.U32(1, &first) && *number >= first &&
      5 + (*number - first) / 8 < map.size) {
    size_t at = start + 5 + (*number - first) / 8;
    page[at] = static_cast<char>(page[at] & ~(1 << ((*number - first) % 8)));
    return file_.Write(kGlobalMapPointer >> 8, page);
  }
  if (type == 1) {
    uint32_t mapPage = 0;
    if (map.U32(1 + 4 * (*number / kPagesPerMapPage), &mapPage) && mapPage != 0 &&
        mapPage < file_.PageCount()) {
      std::string bits;
      s = file_.Read(mapPage, &bits);
      if (!s.ok() || bits[0] != 0x05) return s;
      uint32_t bit = *number % kPagesPerMapPage;
      bits[4 + bit / 8] = static_cast<char>(bits[4 + bit / 8] & ~(1 << (bit % 8)));
      return file_.Write(mapPage, bits);
    }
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

Status Database::Append(const std::u16string& name, const Row& values) {
  TableDef table;
  Status s = FindTable(name, &table);
  if (!s.ok()) return s;
  if (table.indexCount > 0 || table.realIndexCount > 0) {
    return Status::NotSupported("table \"" + Utf16ToUtf8(name) +
                                "\" has indexes; appending would leave them stale");
  }
  std::string row;
  s = EncodeRow(table, values, &row);
  if (!s.ok()) return s;
  std::vector<uint32_t> pages;
  s = TablePages(table, &pages);
  if (!s.ok()) return s;
  // Only the table's last data page is used, so a new row always comes last in table order.
  std::string page;
  for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
    s = file_.Read(*it, &page);
    if (!s.ok()) return s;
    if (!IsDataPageOf(page, table.page)) continue;
    uint16_t count = 0;
    SpanOf(page).U16(kDataRowCount, &count);
    if (ContiguousFree(page) >= row.size() + 2 && count < 255) {
      PutRow(page, row);
      s = file_.Write(*it, page);
      if (s.ok()) s = file_.Sync();
      if (s.ok()) s = SetRowCount(table.page, +1);
      return s.ok() ? file_.Sync() : s;
    }
    break;
  }
  // A new page at the end of the file: written first, then made part of the table.
  uint32_t fresh = 0;
  page = NewDataPage(table.page);
  PutRow(page, row);
  s = AppendPage(page, &fresh);
  if (s.ok()) s = file_.Sync();
  if (s.ok()) s = AddPageToMap(table.usedPagesPtr, fresh);
  if (s.ok()) s = file_.Sync();
  if (s.ok() && table.freePagesPtr != 0) s = AddPageToMap(table.freePagesPtr, fresh);
  if (s.ok()) s = SetRowCount(table.page, +1);
  return s.ok() ? file_.Sync() : s;
}

Status Database::Delete(const std::u16string& name, const std::vector<RowId>& rows) {
  TableDef table;
  Status s = FindTable(name, &table);
  if (!s.ok()) return s;
  if (rows.empty()) return Status::Ok();
  if (table.indexCount > 0 || table.realIndexCount > 0) {
    return Status::NotSupported("table \"" + Utf16ToUtf8(name) +
                                "\" has indexes; deleting would leave them stale");
  }
  std::vector<RowId> sorted = rows;
  std::sort(sorted.begin(), sorted.end(),
            [](const RowId& a, const RowId& b) { return a.page != b.page ? a.page < b.page : a.slot < b.slot; });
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
  if (s.ok()) s = SetRowCount(table.page, -static_cast<int64_t>(deleted));
  return s.ok() ? file_.Sync() : s;
}

}  // namespace qunbot::jet
