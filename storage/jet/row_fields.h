// RowFields: where each column's value lies inside one row's bytes (Jet 4 row layout).
//
// A small view over a row, made per row without allocating; any thread. Parse() checks the
// row's header (column count, null mask, variable-offset table) and Get() each field against the
// row's bounds, so a damaged row gives Corruption, never a read outside it.
// Layout: docs/jet4-format.md, "Row".
#ifndef QUNBOT_STORAGE_JET_ROW_FIELDS_H_
#define QUNBOT_STORAGE_JET_ROW_FIELDS_H_

#include <cstdint>

#include "storage/jet/bytes.h"
#include "storage/jet/status.h"
#include "storage/jet/table_def.h"

namespace qunbot::jet {

class RowFields {
 public:
  Status Parse(const TableDef& table, ByteSpan row);
  // Whether the null mask marks column number `number` as having a value (a Boolean's value).
  bool Present(uint16_t number) const {
    return number < rowColumns_ && (row_.data[maskAt_ + number / 8] >> (number % 8) & 1);
  }
  // The bytes of column `c`'s value; `*present` false (and `*data` empty) for a null value.
  // False for a value that lies outside the row (a damaged row).
  bool Find(const Column& c, ByteSpan* data, bool* present) const {
    *data = {};
    *present = Present(c.number);
    if (!*present) return true;
    if (c.IsFixed()) {
      *data = row_.Sub(2 + static_cast<size_t>(c.fixedOffset), c.length);
      return data->data != nullptr;
    }
    // A variable slot this row does not have (the column came later) is null.
    if (c.varIndex >= varCount_) {
      *present = false;
      return true;
    }
    // Slot k's start is at maskAt_ - 4 - 2k; its end is the next slot's start, or varEnd_.
    const uint8_t* slot = row_.data + maskAt_ - 4 - 2 * static_cast<size_t>(c.varIndex);
    const uint16_t from = static_cast<uint16_t>(slot[0] | slot[1] << 8);
    const uint16_t to = c.varIndex + 1 < varCount_ ? static_cast<uint16_t>(slot[-2] | slot[-1] << 8) : varEnd_;
    if (from > to || to > maskAt_) return false;
    *data = {row_.data + from, static_cast<size_t>(to - from)};
    return true;
  }
  // Find() as a Status: Corruption for a value outside the row.
  Status Get(const Column& c, ByteSpan* data, bool* present) const {
    return Find(c, data, present) ? Status::Ok() : Status::Corruption("column value past the row's end");
  }

 private:
  ByteSpan row_;
  size_t maskAt_ = 0;
  uint16_t rowColumns_ = 0;
  uint16_t varCount_ = 0;
  uint16_t varEnd_ = 0;
};

}  // namespace qunbot::jet

#endif  // QUNBOT_STORAGE_JET_ROW_FIELDS_H_
