// Long values (memo, OLE) on long-value pages: reading them, writing those too large to stay in
// their row, deleting them with their row. Part of Database. Layout: docs/jet4-format.md, "Long
// values".
#include <algorithm>
#include <set>

#include "storage/jet/data_page.h"
#include "storage/jet/database.h"
#include "storage/jet/row_encoder.h"
#include "storage/jet/text_codec.h"
#include "storage/jet/usage_map.h"

namespace qunbot::jet {
namespace {

constexpr uint8_t kInRow = 0x80;
constexpr uint8_t kOneRow = 0x40;
constexpr uint8_t kChain = 0x00;

const LongValueMaps* MapsOf(const TableDef& table, const Column& column) {
  for (const LongValueMaps& m : table.longValueMaps) {
    if (m.column == column.number) return &m;
  }
  return nullptr;
}

}  // namespace

Status Database::ReadLongValue(ByteSpan header, std::string* out) {
  out->clear();
  uint32_t lengthAndType = 0, pointer = 0;
  if (!header.U32(0, &lengthAndType) || !header.U32(4, &pointer)) {
    return Status::Corruption("short long-value header");
  }
  size_t length = lengthAndType & 0x3FFFFFFF;
  uint8_t kind = static_cast<uint8_t>(lengthAndType >> 24) & 0xC0;
  if (kind == kInRow) {
    ByteSpan inRow = header.Sub(
        kLongValueHeader,
        std::min(length, header.size >= kLongValueHeader ? header.size - kLongValueHeader : 0));
    out->assign(reinterpret_cast<const char*>(inRow.data), inRow.size);
    return Status::Ok();
  }
  ByteSpan page;
  std::set<uint32_t> seen;
  while (pointer != 0 && out->size() < length) {
    if (!seen.insert(pointer).second) return Status::Corruption("long value chain loops");
    Status s = file_.Page(pointer >> 8, &page);
    if (!s.ok()) return s;
    size_t start = 0, end = 0;
    uint16_t flags = 0;
    if (page.data[0] != 0x01 || !RowBounds(page, pointer & 0xFF, &start, &end, &flags)) {
      return Status::Corruption(PagePrefix(pointer >> 8) + "bad long value row");
    }
    ByteSpan part = page.Sub(start, end - start);
    if (kind == kOneRow) {
      out->append(reinterpret_cast<const char*>(part.data), std::min(part.size, length));
      return Status::Ok();
    }
    if (!part.U32(0, &pointer)) return Status::Corruption("short long value row");
    out->append(reinterpret_cast<const char*>(part.data) + 4,
                std::min(part.size - 4, length - out->size()));
  }
  return Status::Ok();
}

// A value that fits one row goes into the column's last long-value page when it has room, else
// into a new one; a longer value is a chain of rows on new pages, each naming the next. The pages
// are written (and marked in the column's maps) before the row that points at them.
Status Database::WriteLongValue(const TableDef& table, const Column& column,
                                const std::string& value, std::string* header) {
  const LongValueMaps* maps = MapsOf(table, column);
  if (maps == nullptr || maps->usedPagesPtr == 0) {
    return Status::NotSupported("column \"" + Utf16ToUtf8(column.name) +
                                "\" has no long-value pages");
  }
  header->assign(kLongValueHeader, '\0');
  if (value.size() <= kMaxRowSize) {
    UsageMapView map;
    Status s = ViewMap(maps->usedPagesPtr, &map);
    uint32_t last = 0;
    std::string page;
    if (s.ok() && map.Last(file_.PageCount(), &last) && file_.Read(last, &page).ok() &&
        IsDataPageOf(page, kLongValuePage)) {
      uint16_t rows = 0;
      SpanOf(page).U16(kDataRowCount, &rows);
      if (ContiguousFree(page) >= value.size() + 2 && rows < kMaxRowsPerPage) {
        PutRow(page, value);
        Put32(*header, 0, static_cast<uint32_t>(value.size()) | kOneRow << 24);
        Put32(*header, 4, last << 8 | rows);
        return file_.Write(last, page);
      }
    }
    if (!s.ok()) return s;
  }
  // New pages: one per piece of at most a row, each piece after the 4-byte pointer to the next.
  const bool chain = value.size() > kMaxRowSize;
  const size_t room = kMaxRowSize - (chain ? 4 : 0);
  const size_t pieces = chain ? (value.size() + room - 1) / room : 1;
  std::vector<uint32_t> numbers;
  Status s = AllocatePages(pieces, 0, &numbers);
  for (size_t i = 0; s.ok() && i < pieces; ++i) {
    std::string page = NewDataPage(kLongValuePage);
    std::string row;
    if (chain) {
      row.assign(4, '\0');
      if (i + 1 < pieces) Put32(row, 0, numbers[i + 1] << 8);
    }
    row.append(value, i * room, room);
    PutRow(page, row);
    s = PlacePage(numbers[i], page);
    if (s.ok()) s = SetPageBit(maps->usedPagesPtr, numbers[i], true, true);
    if (s.ok() && maps->freePagesPtr != 0 && i + 1 == pieces)
      s = SetPageBit(maps->freePagesPtr, numbers[i], true);
  }
  Put32(*header, 0, static_cast<uint32_t>(value.size()) | (chain ? kChain : kOneRow) << 24);
  Put32(*header, 4, numbers.empty() ? 0 : numbers[0] << 8);
  return s;
}

// Jet deletes a long value's rows with the row that points at them; a page they leave without
// rows goes back to the free pages.
Status Database::DeleteLongValue(const TableDef& table, const Column& column, ByteSpan header) {
  uint32_t lengthAndType = 0, pointer = 0;
  if (!header.U32(0, &lengthAndType) || !header.U32(4, &pointer) ||
      (lengthAndType >> 24 & 0xC0) == kInRow) {
    return Status::Ok();
  }
  const LongValueMaps* maps = MapsOf(table, column);
  std::set<uint32_t> seen;
  std::string page;
  while (pointer != 0 && seen.insert(pointer).second) {
    const uint32_t number = pointer >> 8;
    Status s = file_.Read(number, &page);
    if (!s.ok()) return s;
    size_t start = 0, end = 0;
    uint16_t flags = 0;
    const uint16_t slot = pointer & 0xFF;
    if (!IsDataPageOf(page, kLongValuePage) || !RowBounds(page, slot, &start, &end, &flags) ||
        (flags & kRowGone) == kRowGone) {
      return Status::Ok();  // not a row of this value (any more): nothing to delete
    }
    pointer = 0;
    if ((lengthAndType >> 24 & 0xC0) == kChain) SpanOf(page).U32(start, &pointer);
    MarkRowDeleted(page, slot);
    if (LiveRows(page) > 0 || maps == nullptr) {
      s = file_.Write(number, page);
      if (s.ok() && maps != nullptr && maps->freePagesPtr != 0)
        s = SetPageBit(maps->freePagesPtr, number, true);
    } else {
      s = SetPageBit(maps->usedPagesPtr, number, false);
      if (s.ok() && maps->freePagesPtr != 0) s = SetPageBit(maps->freePagesPtr, number, false);
      if (s.ok()) s = ReleasePage(number);
    }
    if (!s.ok()) return s;
  }
  return Status::Ok();
}

}  // namespace qunbot::jet
