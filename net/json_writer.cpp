#include "net/json_writer.h"

#include <simdjson.h>

#include <charconv>
#include <cmath>

namespace qunbot {
namespace {

bool NeedsUnicodeEscape(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x600 && c <= 0x604) ||
         c == 0x70F || c == 0x17B4 || c == 0x17B5 || (c >= 0x200C && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202F) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
         (c >= 0xFFF0 && c <= 0xFFFF);
}

// Decodes the UTF-8 sequence at s[i]; sets `length`. A malformed byte decodes as itself.
char32_t DecodeUtf8(std::string_view s, size_t i, size_t& length) {
  const auto lead = static_cast<unsigned char>(s[i]);
  // n is 0 for a continuation byte or a lead of 0xF8 and above.
  size_t n = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3
             : (lead & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || i + n > s.size()) {
    length = 1;
    return lead;
  }
  char32_t c = n == 1 ? lead : n == 2 ? (lead & 0x1F) : n == 3 ? (lead & 0x0F) : (lead & 0x07);
  for (size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      length = 1;
      return lead;
    }
    c = (c << 6) | (b & 0x3F);
  }
  length = n;
  return c;
}

void WriteString(std::string_view s, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (size_t i = 0; i < s.size();) {
    const char ch = s[i];
    switch (ch) {
      case '"': out += "\\\""; ++i; continue;
      case '\\': out += "\\\\"; ++i; continue;
      case '\b': out += "\\b"; ++i; continue;
      case '\t': out += "\\t"; ++i; continue;
      case '\n': out += "\\n"; ++i; continue;
      case '\f': out += "\\f"; ++i; continue;
      case '\r': out += "\\r"; ++i; continue;
      default: break;
    }
    if (static_cast<unsigned char>(ch) >= 0x20 && static_cast<unsigned char>(ch) < 0x7F) {
      out.push_back(ch);
      ++i;
      continue;
    }
    size_t length = 1;
    const char32_t c = DecodeUtf8(s, i, length);
    if (NeedsUnicodeEscape(c)) {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(c >> shift) & 15]);
    } else {
      // Copies the sequence's original bytes rather than re-encoding the decoded value.
      out.append(s.substr(i, length));
    }
    i += length;
  }
  out.push_back('"');
}

// Scientific form always carries an exponent, so 1e20 becomes "1e+20".
std::string ExponentForm(double value) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  return std::string(buffer, result.ptr);
}

// Appends `[`, each element written by `write` with "," between, then `]`.
template <typename Range, typename Write>
void WriteList(char open, char close, const Range& items, std::string& out, Write write) {
  out.push_back(open);
  bool first = true;
  for (const auto& item : items) {
    if (!first) out.push_back(',');
    first = false;
    write(item);
  }
  out.push_back(close);
}

}  // namespace

std::string FormatJsonNumber(double value) {
  if (!std::isfinite(value)) return "null";
  // -0 compares equal to 0, so it is written as "0" too.
  if (value == 0) return "0";  // -0 too
  char buffer[64];
  std::to_chars_result result;
  // An integral value below 1e21 is written in fixed form without a fraction, so 1e20 becomes
  // "100000000000000000000". Other values take the shortest round-trip form: 0.1 becomes "0.1" and
  // 1e21 becomes "1e+21".
  if (value == std::trunc(value) && std::fabs(value) < 1e21) {
    result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  } else {
    result = std::to_chars(buffer, buffer + sizeof buffer, value);
  }
  return std::string(buffer, result.ptr);
}

void WriteJson(const nlohmann::ordered_json& value, std::string& out, BigIntegralNumbers big) {
  using Type = nlohmann::ordered_json::value_t;
  switch (value.type()) {
    case Type::object:
      return WriteList('{', '}', value.items(), out, [&](const auto& member) {
        WriteString(member.key(), out);
        out.push_back(':');
        WriteJson(member.value(), out, big);
      });
    case Type::array:
      return WriteList('[', ']', value, out,
                       [&](const auto& element) { WriteJson(element, out, big); });
    case Type::string:
      return WriteString(value.get_ref<const std::string&>(), out);
    case Type::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case Type::number_integer:
      out += std::to_string(value.get<std::int64_t>());
      return;
    case Type::number_unsigned:
      out += std::to_string(value.get<std::uint64_t>());
      return;
    case Type::number_float: {
      const double number = value.get<double>();
      // 9223372036854775808.0 is 2^63, the first magnitude outside int64. Only at or beyond it
      // does kExponent switch forms, so 1e19 becomes "1e+19" under kExponent and stays digits
      // otherwise. Non-finite values keep going through FormatJsonNumber and become null.
      const bool beyondIntegers =
          std::isfinite(number) && std::fabs(number) >= 9223372036854775808.0;
      out += big == BigIntegralNumbers::kExponent && beyondIntegers ? ExponentForm(number)
                                                                    : FormatJsonNumber(number);
      return;
    }
    // Null, and any value type not listed above, is written as null.
    default:
      out += "null";
      return;
  }
}

void WriteJson(const simdjson::dom::element& value, std::string& out) {
  using Type = simdjson::dom::element_type;
  switch (value.type()) {
    case Type::OBJECT:
      // type() has already fixed the kind, so each accessor's error result is not checked.
      return WriteList('{', '}', value.get_object().value_unsafe(), out, [&](const auto& member) {
        WriteString(member.key, out);
        out.push_back(':');
        WriteJson(member.value, out);
      });
    case Type::ARRAY:
      return WriteList('[', ']', value.get_array().value_unsafe(), out,
                       [&](const simdjson::dom::element& element) { WriteJson(element, out); });
    case Type::STRING:
      return WriteString(value.get_string().value_unsafe(), out);
    case Type::BOOL:
      out += value.get_bool().value_unsafe() ? "true" : "false";
      return;
    case Type::INT64:
      out += std::to_string(value.get_int64().value_unsafe());
      return;
    case Type::UINT64:
      out += std::to_string(value.get_uint64().value_unsafe());
      return;
    case Type::DOUBLE:
      out += FormatJsonNumber(value.get_double().value_unsafe());
      return;
    default:
      out += "null";
      return;
  }
}

}  // namespace qunbot
