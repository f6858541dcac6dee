#include "storage/jet/value_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "storage/jet/text_codec.h"

namespace qunbot::jet {
namespace {

std::string FormatDate(double days) {
  if (!std::isfinite(days) || std::fabs(days) > 3e6) return std::to_string(days);
  // Days since 1899-12-30; the time of day is the fraction's absolute value.
  double whole = std::trunc(days);
  long long seconds = std::llround(std::fabs(days - whole) * 86400.0);
  long long day = static_cast<long long>(whole) + seconds / 86400;
  seconds %= 86400;
  // Civil date from days since 1970-01-01 (1899-12-30 is day -25569).
  long long z = day - 25569 + 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long y = yoe + era * 400;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  long long d = doy - (153 * mp + 2) / 5 + 1;
  long long m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", y, m, d,
                seconds / 3600, seconds / 60 % 60, seconds % 60);
  return buffer;
}

}  // namespace

std::string FormatValue(const Value& v) {
  switch (v.kind) {
    case Value::Kind::kNull: return "";
    case Value::Kind::kBool:
    case Value::Kind::kInt: return std::to_string(v.integer);
    case Value::Kind::kFloat: {
      char buffer[64];
      auto r = std::to_chars(buffer, buffer + sizeof buffer, v.number);
      return std::string(buffer, r.ptr);
    }
    case Value::Kind::kDate: return FormatDate(v.number);
    case Value::Kind::kText: return Utf16ToUtf8(v.text);
    case Value::Kind::kBytes: {
      static const char* kHex = "0123456789abcdef";
      std::string out;
      for (unsigned char c : v.bytes) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
      return out;
    }
  }
  return "";
}

Status ParseValue(const Column& c, const std::string& text, Value* out) {
  *out = Value();
  if (text == "\\N") return Status::Ok();
  const char* end = text.data() + text.size();
  switch (c.type) {
    case kText:
    case kMemo:
      *out = Value::Text(Utf8ToUtf16(text));
      return Status::Ok();
    case kBool:
    case kByte:
    case kInt:
    case kLong: {
      long long i = 0;
      auto r = std::from_chars(text.data(), end, i);
      if (r.ec != std::errc() || r.ptr != end) break;
      *out = Value::Int(i);
      if (c.type == kBool) out->kind = Value::Kind::kBool;
      return Status::Ok();
    }
    case kMoney:
    case kFloat:
    case kDouble:
    case kDateTime: {
      double d = 0;
      auto r = std::from_chars(text.data(), end, d);
      if (r.ec != std::errc() || r.ptr != end) break;
      out->kind = c.type == kDateTime ? Value::Kind::kDate : Value::Kind::kFloat;
      out->number = d;
      return Status::Ok();
    }
    default:
      break;
  }
  return Status::InvalidArgument("\"" + text + "\" is not a value for column \"" +
                                 Utf16ToUtf8(c.name) + "\"");
}

}  // namespace qunbot::jet
