// Value texts for people and tools: UTF-8 renderings of column values, the parsing of such texts
// back into a column's type, and the TSV field escapes of `jetdb dump`. What FormatValue prints
// for a column, ParseValue takes back to the same value, bit for bit, for every column type.
//
// Pure functions; any thread.
#ifndef QUNBOT_STORAGE_JET_VALUE_FORMAT_H_
#define QUNBOT_STORAGE_JET_VALUE_FORMAT_H_

#include <string>

#include "storage/jet/status.h"
#include "storage/jet/table_def.h"
#include "storage/jet/value.h"

namespace qunbot::jet {

// Text as UTF-8, integers in decimal, Currency as an exact decimal ("12.34"), floats shortest
// round-trip (a Single column's as a float), dates as "YYYY-MM-DD HH:MM:SS" (with as many
// decimals of a second as the stored value needs, or as the day number itself when no clock
// time gives it back exactly), booleans 1/0, anything else (binary, OLE, GUID, numeric) as
// lowercase hex; null as "".
std::string FormatValue(const Value& v);
std::string FormatValue(const Column& c, const Value& v);
// Parses a UTF-8 value for column `c` in the forms FormatValue prints; also a date without its
// time, a date with a "T" before its time, a day number for a date, true/false/yes/no/-1 for a
// Boolean. "\N" means null. InvalidArgument naming the column for anything else.
Status ParseValue(const Column& c, const std::string& text, Value* out);

// A TSV field: tab, line feed, carriage return and backslash as \t, \n, \r and \\.
std::string EscapeTsvField(const std::string& text);
// A TSV field back: the escapes above undone (any other backslash kept as it is); `*null` true
// for the field \N.
std::string UnescapeTsvField(const std::string& field, bool* null);

}  // namespace qunbot::jet

#endif  // QUNBOT_STORAGE_JET_VALUE_FORMAT_H_
