// Value: one column value of a row as the engine reads or writes it.
//
// A plain value type; any thread. Texts are UTF-16 as Jet keeps them; callers convert.
#ifndef QUNBOT_STORAGE_JET_VALUE_H_
#define QUNBOT_STORAGE_JET_VALUE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace qunbot::jet {

struct Value {
  enum class Kind { kNull, kBool, kInt, kFloat, kDate, kText, kBytes };
  Kind kind = Kind::kNull;
  int64_t integer = 0;  // kBool, kInt
  double number = 0;    // kFloat; kDate: days since 1899-12-30
  std::u16string text;  // kText
  std::string bytes;    // kBytes

  static Value Null() { return {}; }
  static Value Text(std::u16string t) { return {.kind = Kind::kText, .text = std::move(t)}; }
  static Value Int(int64_t i) { return {.kind = Kind::kInt, .integer = i}; }
  static Value Bool(bool b) { return {.kind = Kind::kBool, .integer = b}; }
  static Value Float(double d) { return {.kind = Kind::kFloat, .number = d}; }
  // An OLE date: days since 1899-12-30.
  static Value Date(double days) { return {.kind = Kind::kDate, .number = days}; }
  static Value Bytes(std::string b) { return {.kind = Kind::kBytes, .bytes = std::move(b)}; }
  bool IsNull() const { return kind == Kind::kNull; }
};

using Row = std::vector<Value>;

}  // namespace qunbot::jet

#endif  // QUNBOT_STORAGE_JET_VALUE_H_
