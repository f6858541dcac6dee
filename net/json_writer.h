// Compact JSON text of a JSON value, with the house escape rules (used by JsonDoc).
//
// Members in their stored order, no whitespace; numbers in the shortest form that reads back as
// the same double, integral values without fraction or exponent below 1e21, non-finite numbers as
// null. In texts: \" \\ \b \t \n \f \r, then \u with four lower-case hex digits for the other
// control and invisible characters (U+0000-001F, U+007F-009F, U+00AD, U+0600-0604, U+070F,
// U+17B4-17B5, U+200C-200F, U+2028-202F, U+2060-206F, U+FEFF, U+FFF0-FFFF); everything else as
// itself. Input and output are UTF-8. The value is a tree of nlohmann-json (the documents
// JsonDoc builds) or a parsed simdjson element (the replies it reads); both give the same text
// for the same value. Pure functions; any thread; nothing throws.
#ifndef QUNBOT_NET_JSON_WRITER_H_
#define QUNBOT_NET_JSON_WRITER_H_

#include <nlohmann/json.hpp>

#include <string>

namespace simdjson::dom {
class element;
}  // namespace simdjson::dom

namespace qunbot {

// How a number stored as a double is written when it is integral and beyond 64-bit integers.
enum class BigIntegralNumbers {
  kPlain,     // as digits (the house form: 1e20 is 100000000000000000000)
  kExponent,  // with an exponent (1e+20), which every JSON reader takes for a double
};

// Appends the JSON text of `value` to `out`.
void WriteJson(const nlohmann::ordered_json& value, std::string& out,
               BigIntegralNumbers big = BigIntegralNumbers::kPlain);
void WriteJson(const simdjson::dom::element& value, std::string& out);
// A finite number as JSON writes it; "null" when it is not finite.
std::string FormatJsonNumber(double value);

}  // namespace qunbot

#endif  // QUNBOT_NET_JSON_WRITER_H_
