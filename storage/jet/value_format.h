// Value texts for people and tools: UTF-8 renderings of column values and the parsing of
// command-line values into a column's type.
//
// Pure functions; any thread.
#ifndef QUNBOT_STORAGE_JET_VALUE_FORMAT_H_
#define QUNBOT_STORAGE_JET_VALUE_FORMAT_H_

#include <string>

#include "storage/jet/status.h"
#include "storage/jet/table_def.h"
#include "storage/jet/value.h"

namespace qunbot::jet {

// Text as UTF-8, integers in decimal, floats shortest round-trip, dates as
// "YYYY-MM-DD HH:MM:SS", booleans 1/0, bytes as lowercase hex; null as "".
std::string FormatValue(const Value& v);
// Parses a UTF-8 command-line value for column `c`; "\N" means null.
Status ParseValue(const Column& c, const std::string& text, Value* out);

}  // namespace qunbot::jet

#endif  // QUNBOT_STORAGE_JET_VALUE_FORMAT_H_
