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
  static Value Text(std::u16string t) { Value v(Kind::kText); v.text = std::move(t); return v; }
  static Value Int(int64_t i) { Value v(Kind::kInt); v.integer = i; return v; }
  static Value Bool(bool b) { Value v(Kind::kBool); v.integer = b; return v; }
  static Value Float(double d) { Value v(Kind::kFloat); v.number = d; return v; }
  // An OLE date: days since 1899-12-30.
  static Value Date(double days) { Value v(Kind::kDate); v.number = days; return v; }
  static Value Bytes(std::string b) { Value v(Kind::kBytes); v.bytes = std::move(b); return v; }
  Value() = default;
  explicit Value(Kind k) : kind(k) {}
  bool IsNull() const { return kind == Kind::kNull; }
};

using Row = std::vector<Value>;

}  // namespace qunbot::jet

#endif  // QUNBOT_STORAGE_JET_VALUE_H_
