#include "storage/jet/row_fields.h"

namespace qunbot::jet {

// Row layout: docs/jet4-format.md, "Row".
Status RowFields::Parse(const TableDef& table, ByteSpan b) {
  row_ = b;
  if (!b.U16(0, &rowColumns_)) return Status::Corruption("row too short");
  size_t maskLength = (rowColumns_ + 7) / 8;
  if (b.size < 2 + maskLength) return Status::Corruption("row shorter than its null mask");
  maskAt_ = b.size - maskLength;
  varCount_ = 0;
  varEnd_ = 0;
  if (table.varCols > 0) {
    if (!b.U16(maskAt_ - 2, &varCount_) || maskAt_ < 4 + 2 * static_cast<size_t>(varCount_) ||
        !b.U16(maskAt_ - 4 - 2 * static_cast<size_t>(varCount_), &varEnd_)) {
      return Status::Corruption("bad variable-column table");
    }
  }
  return Status::Ok();
}

Status RowFields::Get(const Column& c, ByteSpan* data, bool* present) const {
  *data = {};
  *present = Present(c.number);
  if (!*present) return Status::Ok();
  if (c.IsFixed()) {
    *data = row_.Sub(2 + static_cast<size_t>(c.fixedOffset), c.length);
    if (data->data == nullptr) return Status::Corruption("fixed column past the row's end");
    return Status::Ok();
  }
  // A variable slot this row does not have (the column came later) is null.
  if (c.varIndex >= varCount_) {
    *present = false;
    return Status::Ok();
  }
  uint16_t from = 0, to = varEnd_;
  row_.U16(maskAt_ - 4 - 2 * static_cast<size_t>(c.varIndex), &from);
  if (c.varIndex + 1 < varCount_) row_.U16(maskAt_ - 4 - 2 * static_cast<size_t>(c.varIndex + 1), &to);
  if (from > to || to > maskAt_) return Status::Corruption("variable column past the row's end");
  *data = row_.Sub(from, to - from);
  return Status::Ok();
}

}  // namespace qunbot::jet
