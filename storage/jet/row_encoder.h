// EncodeRow: the bytes of one new row of a table, in the Jet 4 row layout.
//
// Pure function; any thread. Values come in column order (Column::number order, as TableDef
// keeps them); missing values are null. Texts are stored compressed where the column asks for
// it and the text allows it. A memo or OLE value stays in the row while the row fits a page;
// otherwise the largest of them are handed back as spills, for the caller to store on long-value
// pages and point at from the 12-byte header left in the row. Returns InvalidArgument when a
// value does not suit its column (a text too long, a number out of range or with a fraction for
// an integer column) or the row would not fit a page even so.
// Layout: docs/jet4-format.md, "Row" and "Long values".
#ifndef QUNBOT_STORAGE_JET_ROW_ENCODER_H_
#define QUNBOT_STORAGE_JET_ROW_ENCODER_H_

#include <string>
#include <vector>

#include "storage/jet/status.h"
#include "storage/jet/table_def.h"
#include "storage/jet/value.h"

namespace qunbot::jet {

// The largest row a data page can hold (page minus header minus one offset entry).
inline constexpr size_t kMaxRowSize = 4096 - 14 - 2;
// The header a long value leaves in its row.
inline constexpr size_t kLongValueHeader = 12;

// A long value that goes to long-value pages: its column (index into TableDef::columns), its
// stored bytes, and where its header stands in the row.
struct LongValueSpill {
  size_t column = 0;
  std::string bytes;
  size_t headerAt = 0;
};

Status EncodeRow(const TableDef& table, const Row& values, std::string* row,
                 std::vector<LongValueSpill>* spills);

}  // namespace qunbot::jet

#endif  // QUNBOT_STORAGE_JET_ROW_ENCODER_H_
