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
  Status Get(const Column& c, ByteSpan* data, bool* present) const;

 private:
  ByteSpan row_;
  size_t maskAt_ = 0;
  uint16_t rowColumns_ = 0;
  uint16_t varCount_ = 0;
  uint16_t varEnd_ = 0;
};

}  // namespace qunbot::jet

#endif  // QUNBOT_STORAGE_JET_ROW_FIELDS_H_
