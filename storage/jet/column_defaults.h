// Column defaults: the DefaultValue property Access keeps for a column in the property blob of
// the table's catalog row (MSysObjects.LvProp), and its value for a new row.
//
// Pure functions; any thread. A blob that does not parse yields no properties (never an error:
// properties are Access's design data, and rows do not need them). Layout: docs/jet4-format.md,
// "Properties".
#ifndef QUNBOT_STORAGE_JET_COLUMN_DEFAULTS_H_
#define QUNBOT_STORAGE_JET_COLUMN_DEFAULTS_H_

#include <ctime>
#include <map>
#include <string>

#include "storage/jet/bytes.h"
#include "storage/jet/table_def.h"
#include "storage/jet/value.h"

namespace qunbot::jet {

// The DefaultValue expression of each column that has one, by column name.
std::map<std::u16string, std::u16string> DefaultExpressions(ByteSpan properties);

// The value `expression` gives a new row in `column`, evaluated at `now` (local time): a number,
// a quoted text, True/False/Yes/No/On/Off, Null, or Now(), Date() and Time(), each after an
// optional "=". Null for any other expression (the engine has no expression evaluator) and for a
// value that does not suit the column.
Value EvaluateDefault(const Column& column, const std::u16string& expression, std::time_t now);

}  // namespace qunbot::jet

#endif  // QUNBOT_STORAGE_JET_COLUMN_DEFAULTS_H_
