/*
 * Locates a stored row's parts from its ends: the column count at the front sizes the null mask at
 * the back, and when the table has variable columns, the slot count just before the mask and the
 * end offset before the offset table are read and bounds-checked.
 */
#include "storage/jet/row_fields.h"

namespace qunbot::jet {

// Row layout: docs/jet4-format.md, "Row".
Status RowFields::Parse(const TableDef& table, ByteSpan b) {
  row_ = b;
  if (!b.U16(0, &rowColumns_)) return Status::Corruption("row too short");
  size_t maskLength = (rowColumns_ + 7) / 8;
  // 10 columns need a 2-byte mask, so a row of at least 4 bytes.
  if (b.size < 2 + maskLength) return Status::Corruption("row shorter than its null mask");
  maskAt_ = b.size - maskLength;
  varCount_ = 0;
  varEnd_ = 0;
  if (table.varCols > 0) {
    // The maskAt_ bound keeps the next offset from wrapping below zero.
    if (!b.U16(maskAt_ - 2, &varCount_) || maskAt_ < 4 + 2 * static_cast<size_t>(varCount_) ||
        !b.U16(maskAt_ - 4 - 2 * static_cast<size_t>(varCount_), &varEnd_)) {
      return Status::Corruption("bad variable-column table");
    }
  }
  return Status::Ok();
}

}  // namespace qunbot::jet
