// Value: one column value of a row as the engine reads or writes it.
//
// A plain value type; any thread. Texts are UTF-16 as Jet keeps them; callers convert. The
// numeric readings below are the one conversion the row encoder and the index keys share, so a
// row and its index entries always agree on a number.
#ifndef QUNBOT_STORAGE_JET_VALUE_H_
#define QUNBOT_STORAGE_JET_VALUE_H_

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace qunbot::jet {

struct Value {
  enum class Kind { kNull, kBool, kInt, kMoney, kFloat, kDate, kText, kBytes };
  Kind kind = Kind::kNull;
  int64_t integer = 0;  // kBool, kInt; kMoney: units of 1/10,000
  double number = 0;    // kFloat; kDate: days since 1899-12-30
  std::u16string text;  // kText
  std::string bytes;    // kBytes

  static Value Null() { return {}; }
  static Value Text(std::u16string t) {
    Value v(Kind::kText);
    v.text = std::move(t);
    return v;
  }
  static Value Int(int64_t i) {
    Value v(Kind::kInt);
    v.integer = i;
    return v;
  }
  static Value Bool(bool b) {
    Value v(Kind::kBool);
    v.integer = b;
    return v;
  }
  static Value Float(double d) {
    Value v(Kind::kFloat);
    v.number = d;
    return v;
  }
  // A Currency value, exactly: in units of 1/10,000.
  static Value Money(int64_t units) {
    Value v(Kind::kMoney);
    v.integer = units;
    return v;
  }
  // An OLE date: days since 1899-12-30.
  static Value Date(double days) {
    Value v(Kind::kDate);
    v.number = days;
    return v;
  }
  static Value Bytes(std::string b) {
    Value v(Kind::kBytes);
    v.bytes = std::move(b);
    return v;
  }
  Value() = default;
  explicit Value(Kind k) : kind(k) {}
  bool IsNull() const { return kind == Kind::kNull; }
};

using Row = std::vector<Value>;

// Whether `v` is a number (a Boolean, integer, Currency, float or date value).
inline bool IsNumber(const Value& v) {
  return v.kind == Value::Kind::kBool || v.kind == Value::Kind::kInt ||
         v.kind == Value::Kind::kMoney || v.kind == Value::Kind::kFloat ||
         v.kind == Value::Kind::kDate;
}
// A number as a double (Currency exactly as far as a double holds it).
inline double NumberOf(const Value& v) {
  switch (v.kind) {
    case Value::Kind::kBool:
    case Value::Kind::kInt:
      return static_cast<double>(v.integer);
    case Value::Kind::kMoney:
      return static_cast<double>(v.integer) / 10000.0;
    default:
      return v.number;
  }
}
// A number as a whole number; false when it has a fraction or lies outside int64.
inline bool WholeNumberOf(const Value& v, int64_t* out) {
  if (v.kind == Value::Kind::kBool || v.kind == Value::Kind::kInt) {
    *out = v.integer;
    return true;
  }
  const double d = NumberOf(v);
  if (!(d >= -9.2e18 && d <= 9.2e18) || std::trunc(d) != d) return false;
  *out = static_cast<int64_t>(d);
  return true;
}
// A number in Currency units of 1/10,000 (rounded to the nearest unit); false outside int64.
inline bool MoneyUnitsOf(const Value& v, int64_t* out) {
  if (v.kind == Value::Kind::kMoney) {
    *out = v.integer;
    return true;
  }
  if (v.kind == Value::Kind::kBool || v.kind == Value::Kind::kInt) {
    if (v.integer > INT64_MAX / 10000 || v.integer < INT64_MIN / 10000) return false;
    *out = v.integer * 10000;
    return true;
  }
  const double units = std::round(v.number * 10000.0);
  if (!(units >= -9.2e18 && units <= 9.2e18)) return false;
  *out = static_cast<int64_t>(units);
  return true;
}

}  // namespace qunbot::jet

#endif  // QUNBOT_STORAGE_JET_VALUE_H_
