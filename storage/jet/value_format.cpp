/*
 * Converts Values to and from text. FormatValue gives each kind one fixed form, and ParseValue
 * reads text back by the column's type, with \N standing for null. Dates print as YYYY-MM-DD
 * HH:MM:SS with only as many decimals as it takes to parse back to the same double. Currency
 * prints exactly from its 1/10,000 units, and bytes print as lowercase hex. EscapeTsvField and
 * UnescapeTsvField encode tab, newline, carriage return and backslash so that a value fits one TSV
 * field.
 */
#include "storage/jet/value_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "storage/jet/text_codec.h"

namespace qunbot::jet {
namespace {

// Days since 1899-12-30 for a civil date, and back (Howard Hinnant's algorithms, shifted from
// 1970-01-01, which is day 25569).
long long DaysFromCivil(long long y, long long m, long long d) {
  // The year is counted from March so that the leap day falls last; January and February belong to
  // the previous year.
  y -= m <= 2;
  // This gives the floor of y / 400 for negative years too, since C++ division truncates toward
  // zero.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  // doy is the day of the March-based year; (153 * mp + 2) / 5 is the number of days before month
  // mp.
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 moves the count to days since 1970-01-01 and 25569 moves it to 1899-12-30, so
  // 1899-12-30 gives 0.
  return era * 146097 + doe - 719468 + 25569;
}

void CivilFromDays(long long day, long long* y, long long* m, long long* d) {
  // Undoes the last step of DaysFromCivil: days counted from the same March-based origin.
  const long long z = day - 25569 + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  // The three corrections take out leap days so that dividing by 365 gives the year of the era, 0
  // to 399.
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = yoe + era * 400 + (*m <= 2);
}

// An OLE date's text with `decimals` decimals of a second (the time of day is the fraction's
// absolute value, for dates before 1899-12-30 too).
std::string DateText(double days, int decimals) {
  const double whole = std::trunc(days);
  long long scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const long long perDay = 86400LL * scale;
  // The fraction's absolute value is rounded to whole units of 10^-decimals seconds; for example,
  // -1.25 gives day -1 (1899-12-29) at 06:00:00.
  long long units = std::llround(std::fabs(days - whole) * static_cast<double>(perDay));
  // Rounding can reach a whole day: 0.9999999 at 0 decimals rounds to 86400 s, which carries into
  // the day count, and the time becomes 0.
  long long day = static_cast<long long>(whole) + units / perDay;
  units %= perDay;
  long long y = 0, m = 0, d = 0;
  CivilFromDays(day, &y, &m, &d);
  const long long seconds = units / scale;
  char buffer[96];
  // %04lld pads the year to four digits; a negative year keeps its sign.
  int n = std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", y, m, d,
                        seconds / 3600, seconds / 60 % 60, seconds % 60);
  if (decimals > 0) {
    // Zero-padded to `decimals` places, so 3 decimals and 5 left-over units print ".005".
    std::snprintf(buffer + n, sizeof buffer - n, ".%0*lld", decimals, units % scale);
  }
  return buffer;
}

// Parses the digits of [p, end) as a number; false unless they are all digits (and some).
bool Digits(const char* p, const char* end, long long* out) {
  if (p == end) return false;
  auto r = std::from_chars(p, end, *out);
  // from_chars accepts a leading '-', which is refused here, and the whole range must be consumed.
  return r.ec == std::errc() && r.ptr == end && *p != '-' && *p != '+';
}

// "YYYY-MM-DD", then optionally " HH:MM:SS" (or "T" for the space) and ".fraction".
bool ParseDate(const std::string& text, double* out) {
  long long y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  const char* p = text.data();
  const char* end = p + text.size();
  const char* dash1 = std::find(p + 1, end, '-');  // a leading '-' would be a year's sign
  if (dash1 == end) return false;
  const char* dash2 = std::find(dash1 + 1, end, '-');
  if (dash2 == end) return false;
  // The date ends at the first space or 'T'; with neither, the rest of the text is the day.
  const char* dateEnd = std::find_if(dash2 + 1, end, [](char c) { return c == ' ' || c == 'T'; });
  if (!Digits(p, dash1, &y) || !Digits(dash1 + 1, dash2, &mo) || !Digits(dash2 + 1, dateEnd, &d) ||
      mo < 1 || mo > 12 || d < 1 || d > 31) {
    return false;
  }
  long long day = DaysFromCivil(y, mo, d);
  long long cy = 0, cm = 0, cd = 0;
  CivilFromDays(day, &cy, &cm, &cd);
  // The round trip through CivilFromDays rejects a day past the month's end, because such a day
  // rolls into the next month.
  if (cy != y || cm != mo || cd != d) return false;  // February 30th and the like
  double seconds = 0;
  if (dateEnd != end) {
    const char* t = dateEnd + 1;
    // The time needs exactly two digits per field, with colons at fixed places.
    if (end - t < 8 || t[2] != ':' || t[5] != ':' || !Digits(t, t + 2, &h) ||
        !Digits(t + 3, t + 5, &mi) || !Digits(t + 6, t + 8, &s) || h > 23 || mi > 59 || s > 59) {
      return false;
    }
    seconds = static_cast<double>(h * 3600 + mi * 60 + s);
    if (t + 8 != end) {
      long long fraction = 0;
      // At most nine fraction digits; ".25" adds 25 / 10^2 = 0.25 s.
      if (t[8] != '.' || end - (t + 9) > 9 || !Digits(t + 9, end, &fraction)) return false;
      seconds += static_cast<double>(fraction) / std::pow(10.0, static_cast<double>(end - (t + 9)));
    }
  }
  const double time = seconds / 86400.0;
  *out = static_cast<double>(day) + (day < 0 ? -time : time);
  return true;
}

// Compares bit patterns, so -0.0 and 0.0 count as different.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string FormatDate(double days) {
  // Tries 0 to 9 decimals and keeps the first text that parses back to the identical double. A
  // value that is not finite, is 3e6 days or more, or matches no text prints as a plain number.
  if (std::isfinite(days) && std::fabs(days) < 3e6) {
    for (int decimals = 0; decimals <= 9; ++decimals) {
      const std::string text = DateText(days, decimals);
      double back = 0;
      if (ParseDate(text, &back) && SameBits(back, days)) return text;
    }
  }
  char buffer[64];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, days);
  return std::string(buffer, r.ptr);
}

std::string FormatMoney(int64_t units) {
  const bool negative = units < 0;
  // Subtracting in unsigned arithmetic gives the magnitude even for INT64_MIN.
  const uint64_t magnitude =
      negative ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  std::string text = (negative ? "-" : "") + std::to_string(magnitude / 10000);
  // Adding 10000 and dropping the leading 1 pads the fraction to four digits. Units 12345 give
  // "1.2345", and 12000 give "1.2" once the trailing zeros go.
  std::string fraction = std::to_string(10000 + magnitude % 10000).substr(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  return fraction.empty() ? text : text + "." + fraction;
}

// An exact decimal in units of 1/10,000; a fifth decimal and beyond round half away from zero.
bool ParseMoney(const std::string& text, int64_t* out) {
  const char* p = text.data();
  const char* end = p + text.size();
  const bool negative = p != end && *p == '-';
  if (negative || (p != end && *p == '+')) ++p;
  const char* dot = std::find(p, end, '.');
  long long whole = 0;
  // The bound leaves room for four decimals and a round-up unit.
  if (!Digits(p, dot, &whole) || whole > INT64_MAX / 10000 - 1) return false;
  long long fraction = 0;
  if (dot != end) {
    std::string digits(dot + 1, end);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    // "1.23456" has fifth digit 5, so it rounds up to 10000 + 2345 + 1 = 12346 units.
    const bool up = digits.size() > 4 && digits[4] >= '5';
    // resize pads a short fraction with zeros: ".5" becomes 5000 units.
    digits.resize(4, '0');
    fraction = std::stoll(digits) + (up ? 1 : 0);
  }
  const long long units = whole * 10000 + fraction;
  *out = negative ? -units : units;
  return true;
}

std::string Hex(const std::string& bytes) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  out.reserve(2 * bytes.size());
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

bool ParseHex(const std::string& text, std::string* out) {
  if (text.size() % 2 != 0) return false;
  out->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    // Base 16 takes either case but no sign or prefix, and each pair must be read whole.
    auto r = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
    if (r.ec != std::errc() || r.ptr != text.data() + i + 2) return false;
    out->push_back(static_cast<char>(value));
  }
  return true;
}

std::string Lower(std::string text) {
  // ASCII letters only; other bytes, UTF-8 sequences included, stay as they are.
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

}  // namespace

std::string FormatValue(const Value& v) {
  switch (v.kind) {
    case Value::Kind::kNull:
      // ParseValue takes \N as null, not the empty string.
      return "";
    case Value::Kind::kBool:
    case Value::Kind::kInt:
      // A Boolean prints as 1 or 0.
      return std::to_string(v.integer);
    case Value::Kind::kMoney:
      return FormatMoney(v.integer);
    case Value::Kind::kFloat: {
      char buffer[64];
      // Without a precision, to_chars gives the shortest text that reads back as the same double.
      auto r = std::to_chars(buffer, buffer + sizeof buffer, v.number);
      return std::string(buffer, r.ptr);
    }
    case Value::Kind::kDate:
      return FormatDate(v.number);
    case Value::Kind::kText:
      return Utf16ToUtf8(v.text);
    case Value::Kind::kBytes:
      return Hex(v.bytes);
  }
  return "";
}

std::string FormatValue(const Column& c, const Value& v) {
  if (c.type == kFloat && v.kind == Value::Kind::kFloat) {
    char buffer[64];
    // Narrowing to float prints the stored single's shortest text: 0.1f prints as 0.1 rather than
    // 0.10000000149011612.
    auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(v.number));
    return std::string(buffer, r.ptr);
  }
  return FormatValue(v);
}

Status ParseValue(const Column& c, const std::string& text, Value* out) {
  *out = Value();
  // Checked before the type, so \N means null for every column, text ones included.
  if (text == "\\N") return Status::Ok();
  const char* end = text.data() + text.size();
  switch (c.type) {
    case kText:
    case kMemo:
      *out = Value::Text(Utf8ToUtf16(text));
      return Status::Ok();
    case kBool: {
      // Case is folded first, so "TRUE" and "Yes" both count.
      const std::string word = Lower(text);
      if (word == "1" || word == "-1" || word == "true" || word == "yes") *out = Value::Bool(true);
      if (word == "0" || word == "false" || word == "no") *out = Value::Bool(false);
      // out is still null here when the word matched neither list.
      if (out->kind == Value::Kind::kBool) return Status::Ok();
      break;
    }
    case kByte:
    case kInt:
    case kLong: {
      long long i = 0;
      // The whole text must be consumed; a leading '+' or whitespace makes from_chars fail.
      auto r = std::from_chars(text.data(), end, i);
      if (r.ec != std::errc() || r.ptr != end) break;
      *out = Value::Int(i);
      return Status::Ok();
    }
    case kMoney: {
      int64_t units = 0;
      if (!ParseMoney(text, &units)) break;
      *out = Value::Money(units);
      return Status::Ok();
    }
    case kFloat:
    case kDouble: {
      double d = 0;
      // A leading '+' fails here too; from_chars also reads "inf" and "nan".
      auto r = std::from_chars(text.data(), end, d);
      if (r.ec != std::errc() || r.ptr != end) break;
      *out = Value::Float(d);
      return Status::Ok();
    }
    case kDateTime: {
      double days = 0;
      auto r = std::from_chars(text.data(), end, days);
      // A plain number is taken as OLE days; any other text goes to ParseDate, so "1899-12-31"
      // gives 1.
      if ((r.ec == std::errc() && r.ptr == end) || ParseDate(text, &days)) {
        *out = Value::Date(days);
        return Status::Ok();
      }
      break;
    }
    // Every type not listed above, binary and OLE among them, reads its text as hex pairs.
    default: {
      std::string bytes;
      if (!ParseHex(text, &bytes)) break;
      *out = Value::Bytes(std::move(bytes));
      return Status::Ok();
    }
  }
  return Status::InvalidArgument("\"" + text + "\" is not a value for column \"" +
                                 Utf16ToUtf8(c.name) + "\"");
}

// Backslash is escaped too, so that a literal \N or \t in the text is not later read as a marker.
std::string EscapeTsvField(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string UnescapeTsvField(const std::string& field, bool* null) {
  *null = field == "\\N";
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    const char next = i + 1 < field.size() ? field[i + 1] : '\0';
    // A backslash before any other character, or at the very end, is kept as it is.
    if (field[i] == '\\' && (next == 't' || next == 'n' || next == 'r' || next == '\\')) {
      out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : '\\';
      ++i;
    } else {
      out += field[i];
    }
  }
  return out;
}

}  // namespace qunbot::jet
