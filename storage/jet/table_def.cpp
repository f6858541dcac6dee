/*
 * Decodes a table definition's bytes into a TableDef. One running offset moves through the header,
 * one 25-byte block per column, each column's length-prefixed UCS-2 name, and then the index and
 * long-value sections, so each part's start depends on every earlier part having been read. A
 * header or column that does not fit gives Corruption, while ParseIndexes simply stops. The
 * columns are sorted by number last, once names have been attached by position.
 */
#include "storage/jet/table_def.h"

#include <algorithm>

#include "storage/jet/bytes.h"
#include "storage/jet/text_codec.h"

namespace qunbot::jet {
namespace {

// The index part after the column names, then the long-value columns' maps: docs/jet4-format.md,
// "Index definitions". Leaves `t` without them when they do not fit the bytes.
void ParseIndexes(const ByteSpan& b, size_t at, TableDef* t) {
  // The per-index count block starts at kTdefColumnsStart with 12 bytes an index, ahead of the
  // column blocks; the unique-key count is at +4 in each entry.
  std::vector<RealIndex> reals(t->realIndexCount);
  for (size_t i = 0; i < reals.size(); ++i) {
    b.U32(kTdefColumnsStart + 12 * i + 4, &reals[i].uniqueKeys);
  }
  for (RealIndex& r : reals) {
    // Returning here leaves realIndexes and logicalIndexes empty, because they are moved into t
    // only after all three parts have been read.
    if (!b.Has(at, kRealIndexBlock)) return;
    // Each block holds ten 3-byte key slots from +4; FFFF marks an unused slot, and bit 0 of the
    // order byte gives ascending.
    for (size_t k = 0; k < 10; ++k) {
      uint16_t number = 0;
      uint8_t order = 0;
      b.U16(at + 4 + 3 * k, &number);
      b.U8(at + 6 + 3 * k, &order);
      if (number != 0xFFFF) r.columns.push_back({number, (order & 0x01) != 0});
    }
    b.U32(at + 34, &r.usedPagesPtr);
    b.U32(at + 38, &r.firstPage);
    b.U8(at + 46, &r.flags);
    at += kRealIndexBlock;
  }
  std::vector<LogicalIndex> logicals(t->indexCount);
  for (LogicalIndex& l : logicals) {
    if (!b.Has(at, kLogicalIndexBlock)) return;
    b.U32(at + 4, &l.number);
    b.U32(at + 8, &l.realIndex);
    b.U8(at + 23, &l.type);
    at += kLogicalIndexBlock;
  }
  for (LogicalIndex& l : logicals) {
    uint16_t length = 0;
    // Names follow all the logical blocks, each as a 2-byte byte length and then UCS-2; one name
    // past the end drops every index.
    if (!b.U16(at, &length) || !b.Has(at + 2, length)) return;
    l.name = DecodeUcs2(b.Sub(at + 2, length));
    at += 2 + length;
  }
  t->realIndexes = std::move(reals);
  t->logicalIndexes = std::move(logicals);
  // Each long-value column's maps, until a column number of FFFF.
  for (uint16_t number = 0; b.U16(at, &number) && number != 0xFFFF && b.Has(at + 2, 8); at += 10) {
    LongValueMaps maps;
    maps.column = number;
    b.U32(at + 2, &maps.usedPagesPtr);
    b.U32(at + 6, &maps.freePagesPtr);
    t->longValueMaps.push_back(maps);
  }
}

}  // namespace

// Table definition: see docs/jet4-format.md, "Table definition" and "Column block".
Status ParseTableDef(const std::string& bytes, uint32_t page, TableDef* out) {
  ByteSpan b = SpanOf(bytes);
  TableDef t;
  t.page = page;
  uint16_t numCols = 0;
  if (b.data == nullptr || b.size < kTdefColumnsStart || b.data[0] != 0x02 ||
      !b.U32(kTdefRowCount, &t.rowCount) || !b.U8(40, &t.tableType) || !b.U16(41, &t.maxCols) ||
      !b.U16(43, &t.varCols) || !b.U16(45, &numCols) || !b.U32(47, &t.indexCount) ||
      !b.U32(51, &t.realIndexCount) || !b.U32(55, &t.usedPagesPtr) || !b.U32(59, &t.freePagesPtr)) {
    return Status::Corruption("bad table definition on page " + std::to_string(page));
  }
  // Both counts size vectors in ParseIndexes and realIndexCount moves the column offset, so a huge
  // count from damaged bytes is refused before either happens.
  if (t.realIndexCount > 1000 || t.indexCount > 1000) {
    return Status::Corruption("implausible index count on page " + std::to_string(page));
  }
  // For example, with 2 real indexes the first column block starts at 63 + 24 = 87.
  size_t at = kTdefColumnsStart + 12 * static_cast<size_t>(t.realIndexCount);
  for (uint16_t i = 0; i < numCols; ++i, at += 25) {
    Column c;
    if (!b.U8(at, &c.type) || !b.U16(at + 5, &c.number) || !b.U16(at + 7, &c.varIndex) ||
        !b.U16(at + 9, &c.id) || !b.U16(at + 11, &c.misc) || !b.U16(at + 13, &c.miscExt) ||
        !b.U8(at + 15, &c.flags) || !b.U8(at + 16, &c.extFlags) ||
        !b.U16(at + 21, &c.fixedOffset) || !b.U16(at + 23, &c.length)) {
      return Status::Corruption("column block past the end of the definition on page " +
                                std::to_string(page));
    }
    t.columns.push_back(c);
  }
  for (Column& c : t.columns) {
    uint16_t length = 0;
    // Names pair with columns in definition order, which is why this runs before the sort.
    if (!b.U16(at, &length) || !b.Has(at + 2, length)) {
      return Status::Corruption("column name past the end of the definition on page " +
                                std::to_string(page));
    }
    c.name = DecodeUcs2(b.Sub(at + 2, length));
    at += 2 + length;
  }
  ParseIndexes(b, at, &t);
  // Runs last because names and indexes were read in definition order; stable_sort keeps that
  // order among equal numbers.
  std::stable_sort(t.columns.begin(), t.columns.end(),
                   [](const Column& x, const Column& y) { return x.number < y.number; });
  *out = std::move(t);
  return Status::Ok();
}

}  // namespace qunbot::jet
