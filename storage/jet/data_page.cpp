/*
 * Reads and edits one data page held in a string. Rows sit packed downward from the page's end,
 * and each slot's row ends where the previous slot's row starts. The lowest row offset therefore
 * marks where free room begins above the offset table. PutRow and MarkRowDeleted also keep the
 * stored free-space field in step.
 */
#include "storage/jet/data_page.h"

#include <algorithm>
#include <cstring>

#include "storage/jet/bytes.h"
#include "storage/jet/page_file.h"

namespace qunbot::jet {

bool IsDataPageOf(ByteSpan page, uint32_t tdef) {
  uint32_t owner = 0;
  // The size test guards the read of byte 0, and U32 fails on a page too short to hold the owner.
  return page.size > 0 && page.data[0] == 0x01 && page.U32(kDataTdef, &owner) && owner == tdef;
}

size_t ContiguousFree(const std::string& page) {
  ByteSpan p = SpanOf(page);
  uint16_t count = 0;
  p.U16(kDataRowCount, &count);
  // With no rows, the free gap runs to the page's end.
  size_t lowest = kPageSize;
  for (uint16_t i = 0; i < count; ++i) {
    uint16_t off = 0;
    p.U16(kDataOffsets + 2 * i, &off);
    // Flag bits are masked off: deleted rows still hold their bytes, so they still bound the gap.
    lowest = std::min<size_t>(lowest, off & kRowOffsetMask);
  }
  size_t table = kDataOffsets + 2 * static_cast<size_t>(count);
  // With three slots the offset table ends at 20; a lowest row at 100 leaves 80 bytes.
  return lowest > table ? lowest - table : 0;
}

void PutRow(std::string& page, const std::string& row) {
  ByteSpan p = SpanOf(page);
  uint16_t count = 0, free = 0;
  p.U16(kDataRowCount, &count);
  p.U16(kDataFreeSpace, &free);
  size_t lowest = kPageSize;
  for (uint16_t i = 0; i < count; ++i) {
    uint16_t off = 0;
    p.U16(kDataOffsets + 2 * i, &off);
    lowest = std::min<size_t>(lowest, off & kRowOffsetMask);
  }
  // The new row ends where the lowest row starts: with the lowest at 3000 and a row of 50 bytes,
  // the new row starts at 2950.
  size_t start = lowest - row.size();
  std::memcpy(page.data() + start, row.data(), row.size());
  Put16(page, kDataOffsets + 2 * static_cast<size_t>(count), static_cast<uint32_t>(start));
  Put16(page, kDataRowCount, count + 1u);
  // The row's bytes plus its two-byte offset entry are subtracted from the free space, which stops
  // at zero rather than wrapping.
  size_t used = row.size() + 2;
  Put16(page, kDataFreeSpace, free >= used ? free - used : 0);
}

std::string NewDataPage(uint32_t tdef) {
  std::string page(kPageSize, '\0');
  page[0] = 0x01;
  page[1] = 0x01;
  Put16(page, kDataFreeSpace, kPageSize - kDataOffsets);
  Put32(page, kDataTdef, tdef);
  return page;
}

void MarkRowDeleted(std::string& page, uint16_t slot) {
  size_t start = 0, end = 0;
  uint16_t flags = 0, raw = 0, free = 0, count = 0;
  SpanOf(page).U16(kDataRowCount, &count);
  // A slot past the row count changes nothing.
  if (slot >= count) return;
  const bool bounded = RowBounds(page, slot, &start, &end, &flags);
  SpanOf(page).U16(kDataOffsets + 2 * slot, &raw);
  Put16(page, kDataOffsets + 2 * slot, raw | kRowGone);
  // The flag is set even when the bounds are bad, but free space grows only once: not for bad
  // bounds, nor for a slot already gone. The sum is capped at 0xFFFF to fit the field.
  if (!bounded || (flags & kRowGone) == kRowGone) return;
  SpanOf(page).U16(kDataFreeSpace, &free);
  Put16(page, kDataFreeSpace,
        static_cast<uint32_t>(std::min<size_t>(free + (end - start), 0xFFFF)));
}

size_t LiveRows(ByteSpan page) {
  uint16_t count = 0;
  page.U16(kDataRowCount, &count);
  size_t live = 0;
  for (uint16_t slot = 0; slot < count; ++slot) {
    size_t start = 0, end = 0;
    uint16_t flags = 0;
    // The bool adds 0 or 1. A slot with only one of the two gone bits still counts as live.
    live += RowBounds(page, slot, &start, &end, &flags) && (flags & kRowGone) != kRowGone;
  }
  return live;
}

}  // namespace qunbot::jet
