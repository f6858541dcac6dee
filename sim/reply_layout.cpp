/*
 * Serialises ordered_json into the service layout through recursive calls between Write and
 * WriteMembers, all appending to one output string. WriteMembers takes its first/afterObject flags
 * by reference. That lets ServiceReply write the BaseResponse object by hand and then carry the
 * separator rule on into the members of `rest`.
 */
#include "sim/reply_layout.h"

#include <cstdint>
#include <cstdio>

namespace qunbot::sim {
namespace {

void WriteText(const std::string& text, std::string& out) {
  out += '"';
  std::size_t run = 0;  // start of the current run of characters that need no escape
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Characters that need no escape are copied in runs rather than one at a time; bytes of 0x80
    // and above pass through unchanged.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", c);
        out += escape;
      }
    }
  }
  out.append(text, run, std::string::npos);
  out += '"';
}

void Write(const Json& value, std::string& out);

// The members of an object, from "{\n" on, without the closing "\n}". `afterObject` carries the
// separator rule across calls, so a reply can be written in two pieces.
void WriteMembers(const Json& object, std::string& out, bool& first, bool& afterObject) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (!first) out += afterObject ? "\n,\n" : ",\n";
    first = false;
    WriteText(it.key(), out);
    out += ": ";
    Write(it.value(), out);
    afterObject = it.value().is_object();
  }
}

void Write(const Json& value, std::string& out) {
  if (value.is_object()) {
    out += "{\n";
    bool first = true;
    bool afterObject = false;
    WriteMembers(value, out, first, afterObject);
    out += "\n}";
  } else if (value.is_array()) {
    out += '[';
    bool first = true;
    for (const auto& element : value) {
      if (!first) out += element.is_object() ? "\n," : ",";
      first = false;
      Write(element, out);
    }
    if (!value.empty() && value.back().is_object()) out += '\n';
    out += ']';
  } else if (value.is_string()) {
    WriteText(value.get_ref<const std::string&>(), out);
  } else if (value.is_number_unsigned()) {
    out += std::to_string(value.get<std::uint64_t>());
  } else if (value.is_number_integer()) {
    out += std::to_string(value.get<std::int64_t>());
  } else {
    // Booleans, null and floating-point numbers use the library's own compact dump.
    out += value.dump();
  }
}

}  // namespace

std::string ServiceJson(const Json& value) {
  std::string out;
  Write(value, out);
  return out;
}

std::string ServiceReply(int ret, const Json& rest) {
  std::string out = "{\n\"BaseResponse\": {\n\"Ret\": " + std::to_string(ret) + ",\n\"ErrMsg\": \"\"\n}";
  // The hand-written BaseResponse counts as a preceding object member, so the first member of
  // `rest` follows "\n,\n"; an empty `rest` leaves only the closing "\n}".
  bool first = false;
  bool afterObject = true;
  WriteMembers(rest, out, first, afterObject);
  out += "\n}";
  return out;
}

}  // namespace qunbot::sim
