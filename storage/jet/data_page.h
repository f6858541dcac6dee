// Data pages: the header, the row-offset table and the rows packed from the page's end.
//
// Pure functions over one page held in a std::string of kPageSize bytes; any thread.
// Layout: docs/jet4-format.md, "Data page".
#ifndef QUNBOT_STORAGE_JET_DATA_PAGE_H_
#define QUNBOT_STORAGE_JET_DATA_PAGE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "storage/jet/bytes.h"
#include "storage/jet/page_file.h"

namespace qunbot::jet {

inline constexpr size_t kDataFreeSpace = 2;
inline constexpr size_t kDataTdef = 4;
inline constexpr size_t kDataRowCount = 12;
inline constexpr size_t kDataOffsets = 14;
inline constexpr uint16_t kRowDeleted = 0x8000;
inline constexpr uint16_t kRowLookup = 0x4000;
inline constexpr uint16_t kRowOffsetMask = 0x1FFF;
// Both flags: a deleted row (0x8000 alone marks a moved row's bytes, which still hold a row).
inline constexpr uint16_t kRowGone = kRowDeleted | kRowLookup;
inline constexpr uint32_t kSystemTablesPage = 2;       // MSysObjects' definition
inline constexpr uint32_t kGlobalMapPointer = 1 << 8;  // page 1, row 0: the free-page map
inline constexpr size_t kMaxChainPages = 1 << 16;
// The owner field of a long-value page: "LVAL".
inline constexpr uint32_t kLongValuePage = 0x4C41564C;
// A row pointer holds the slot in one byte; Jet keeps a page's slots below 255.
inline constexpr uint16_t kMaxRowsPerPage = 255;

// "page N: ", the start of a message about page N.
inline std::string PagePrefix(uint32_t n) { return "page " + std::to_string(n) + ": "; }

// True for a data page (type 0x01) whose rows belong to the table defined on page `tdef`.
bool IsDataPageOf(ByteSpan page, uint32_t tdef);
inline bool IsDataPageOf(const std::string& page, uint32_t tdef) {
  return IsDataPageOf(SpanOf(page), tdef);
}
// The contiguous gap between the end of the offset table and the lowest row.
size_t ContiguousFree(const std::string& page);
// Places `row` in a new last slot; the caller has checked ContiguousFree >= row size + 2.
void PutRow(std::string& page, const std::string& row);
// An empty data page of the table defined on page `tdef` (or kLongValuePage).
std::string NewDataPage(uint32_t tdef);
// Marks slot `slot` deleted as Jet does (both flag bits; readers that take either bit for
// "deleted" then agree) and adds the row's bytes to the page's free space.
void MarkRowDeleted(std::string& page, uint16_t slot);
// The slots of a data page that are not deleted (moved rows' pointers and bytes included).
size_t LiveRows(ByteSpan page);
inline size_t LiveRows(const std::string& page) { return LiveRows(SpanOf(page)); }
// Bounds of slot `slot`; false when the slot or its offsets are bad. `flags` gets the
// deleted (0x8000) and moved (0x4000) bits. Inline: walks call it for every row.
inline bool RowBounds(ByteSpan p, uint16_t slot, size_t* start, size_t* end, uint16_t* flags) {
  uint16_t count = 0, raw = 0;
  if (!p.U16(kDataRowCount, &count) || slot >= count || !p.U16(kDataOffsets + 2 * slot, &raw)) {
    return false;
  }
  size_t s = raw & kRowOffsetMask;
  size_t e = kPageSize;
  if (slot > 0) {
    uint16_t prev = 0;
    p.U16(kDataOffsets + 2 * (slot - 1), &prev);
    e = prev & kRowOffsetMask;
  }
  if (s < kDataOffsets + 2 * static_cast<size_t>(count) || s >= e || e > kPageSize) return false;
  *start = s;
  *end = e;
  *flags = raw & 0xE000;
  return true;
}
inline bool RowBounds(const std::string& page, uint16_t slot, size_t* start, size_t* end,
                      uint16_t* flags) {
  return RowBounds(SpanOf(page), slot, start, end, flags);
}

}  // namespace qunbot::jet

#endif  // QUNBOT_STORAGE_JET_DATA_PAGE_H_
