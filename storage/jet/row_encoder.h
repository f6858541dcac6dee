// EncodeRow: the bytes of one new row of a table, in the Jet 4 row layout.
//
// Pure function; any thread. Values come in column order (Column::number order, as TableDef
// keeps them); missing values are null. Texts are stored compressed where the column asks for
// it and the text allows it; a memo is stored inline. Returns InvalidArgument when a value does
// not suit its column (too long a text, a number out of range) or the row would not fit a page.
// Layout: docs/jet4-format.md, "Row".
#ifndef QUNBOT_STORAGE_JET_ROW_ENCODER_H_
#define QUNBOT_STORAGE_JET_ROW_ENCODER_H_

#include <string>

#include "storage/jet/status.h"
#include "storage/jet/table_def.h"
#include "storage/jet/value.h"

namespace qunbot::jet {

// The largest row a data page can hold (page minus header minus one offset entry).
inline constexpr size_t kMaxRowSize = 4096 - 14 - 2;

Status EncodeRow(const TableDef& table, const Row& values, std::string* row);

}  // namespace qunbot::jet

#endif  // QUNBOT_STORAGE_JET_ROW_ENCODER_H_
