/*
 * Reads the DefaultValue expression of each column from a table's property blob and turns such an
 * expression into a Value for a new row. DefaultExpressions walks the blob's chunks in order,
 * collecting property names from the names chunk and resolving each column chunk's properties
 * against them, so a column chunk met before the names chunk yields nothing. EvaluateDefault
 * tries, in turn, a quoted literal, a number kept as text for text columns, the boolean words, the
 * three date functions and a plain number.
 */
#include "storage/jet/column_defaults.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "storage/jet/text_codec.h"

namespace qunbot::jet {
namespace {

constexpr uint16_t kNamesChunk = 0x0080;
constexpr uint16_t kColumnChunk = 0x0001;

std::u16string Lower(std::u16string s) {
  // Only ASCII letters are lowered, so the keyword comparisons ignore case without touching other
  // characters.
  for (char16_t& c : s) c = c < 0x80 ? static_cast<char16_t>(std::tolower(c)) : c;
  return s;
}

std::u16string Trim(const std::u16string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == u' ' || s[a] == u'\t')) ++a;
  while (b > a && (s[b - 1] == u' ' || s[b - 1] == u'\t')) --b;
  return s.substr(a, b - a);
}

// OLE date (days since 1899-12-30) of a local time.
double OleDate(std::time_t now, bool date, bool time) {
  std::tm local{};
  localtime_r(&now, &local);
  int64_t y = local.tm_year + 1900, m = local.tm_mon + 1, d = local.tm_mday;
  // Days since 1970-01-01 of a civil date.
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  double days = static_cast<double>(era * 146097 + doe - 719468 + 25569);
  double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
  return (date ? days : 0) + (time ? seconds / 86400.0 : 0);
}

// A literal in double or single quotes, a doubled quote standing for itself.
bool QuotedText(const std::u16string& e, std::u16string* text) {
  if (e.size() < 2 || (e[0] != u'"' && e[0] != u'\'') || e.back() != e[0]) return false;
  text->clear();
  for (size_t i = 1; i + 1 < e.size(); ++i) {
    // A quote must be doubled and may not be the closing one: 'it''s' gives it's, while 'a'b' is
    // refused because the quote after a is followed by b.
    if (e[i] == e[0] && (e[i + 1] != e[0] || i + 2 >= e.size())) return false;  // not one literal
    if (e[i] == e[0]) ++i;
    *text += e[i];
  }
  return true;
}

// A decimal number such as 0, -1.5 or 2E3.
bool ParseNumber(const std::u16string& e, double* n) {
  std::string ascii;
  for (char16_t c : e) {
    if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'+' || c == u'e' || c == u'E')) return false;
    ascii += static_cast<char>(c);
  }
  char* end = nullptr;
  *n = std::strtod(ascii.c_str(), &end);
  // strtod must use every character and give a finite value, so "1e", "-" and "1e999" are all
  // refused.
  return !ascii.empty() && end != ascii.c_str() && *end == '\0' && std::isfinite(*n);
}

Value Number(double n, const Column& column) {
  switch (column.type) {
    case kByte:
    case kInt:
    case kLong: {
      const double low = column.type == kByte ? 0 : column.type == kInt ? -32768 : INT32_MIN;
      const double high = column.type == kByte ? 255 : column.type == kInt ? 32767 : INT32_MAX;
      // Whole numbers within the type's range only: 40000 for an Int column or 2.5 for any of the
      // three gives Null.
      if (n != std::floor(n) || n < low || n > high) return Value::Null();
      return Value::Int(static_cast<int64_t>(n));
    }
    case kBool:
      // Any nonzero number is true; the boolean words pass -1 and 0 here.
      return Value::Bool(n != 0);
    case kMoney:
    case kFloat:
    case kDouble:
      return Value::Float(n);
    case kDateTime:
      return Value::Date(n);
    default:
      return Value::Null();
  }
}

}  // namespace

// Properties: a 4-byte tag, then chunks of a 4-byte length (itself included) and a 2-byte type.
// The names chunk lists the property names; a column's chunk holds a 4-byte length and the
// column's name, then properties of a 2-byte length, a flag byte, a type byte, a 2-byte index
// into the names and a 2-byte value length.
std::map<std::u16string, std::u16string> DefaultExpressions(ByteSpan blob) {
  std::map<std::u16string, std::u16string> defaults;
  if (blob.size < 4 || std::string(reinterpret_cast<const char*>(blob.data), 4) != std::string("MR2\0", 4)) {
    return defaults;
  }
  std::vector<std::u16string> names;
  size_t at = 4;
  uint32_t length = 0;
  uint16_t type = 0;
  // Stops at a chunk shorter than its own 6-byte head or running past the blob, keeping what was
  // found before it.
  while (blob.U32(at, &length) && blob.U16(at + 4, &type) && length >= 6 && blob.Has(at, length)) {
    ByteSpan chunk = blob.Sub(at, length);
    at += length;
    if (type == kNamesChunk) {
      uint16_t n = 0;
      for (size_t p = 6; chunk.U16(p, &n) && chunk.Has(p + 2, n); p += 2 + n) {
        names.push_back(DecodeUcs2(chunk.Sub(p + 2, n)));
      }
      continue;
    }
    if (type != kColumnChunk) continue;
    uint32_t header = 0;
    uint16_t nameLength = 0;
    if (!chunk.U32(6, &header) || !chunk.U16(10, &nameLength) || !chunk.Has(12, nameLength)) continue;
    const std::u16string column = DecodeUcs2(chunk.Sub(12, nameLength));
    uint16_t size = 0, nameIndex = 0, valueLength = 0;
    // Properties start after the column's header, whose 4-byte length counts itself; a property
    // under 8 bytes or past the chunk ends the column.
    for (size_t p = 6 + header; chunk.U16(p, &size) && size >= 8 && chunk.Has(p, size); p += size) {
      chunk.U16(p + 4, &nameIndex);
      chunk.U16(p + 6, &valueLength);
      // The value must lie inside its property.
      if (nameIndex < names.size() && names[nameIndex] == u"DefaultValue" && 8u + valueLength <= size) {
        defaults[column] = DecodeJetText(chunk.Sub(p + 8, valueLength));
      }
    }
  }
  return defaults;
}

Value EvaluateDefault(const Column& column, const std::u16string& expression, std::time_t now) {
  std::u16string e = Trim(expression);
  if (!e.empty() && e[0] == u'=') e = Trim(e.substr(1));
  const bool text = column.type == kText || column.type == kMemo;
  // Text column lengths are bytes, two per UTF-16 unit: a length of 20 takes 10 units.
  auto fits = [&](const std::u16string& t) { return column.type != kText || t.size() * 2 <= column.length; };
  std::u16string literal;
  if (QuotedText(e, &literal)) return text && fits(literal) ? Value::Text(literal) : Value::Null();
  const std::u16string word = Lower(e);
  double n = 0;
  // A text column keeps a number as written, so "2E3" stays "2E3"; an unquoted word such as Yes
  // gives Null there.
  if (text) return ParseNumber(e, &n) && fits(e) ? Value::Text(e) : Value::Null();
  if (word == u"true" || word == u"yes" || word == u"on") return Number(-1, column);
  if (word == u"false" || word == u"no" || word == u"off") return Number(0, column);
  if ((word == u"now()" || word == u"date()" || word == u"time()") && column.type == kDateTime) {
    return Number(OleDate(now, word != u"time()", word != u"date()"), column);
  }
  return ParseNumber(e, &n) ? Number(n, column) : Value::Null();
}

}  // namespace qunbot::jet
