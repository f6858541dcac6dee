#include "sim/reply_layout.h"

#include <cstdio>

namespace qunbot::sim {
namespace {

void WriteText(const std::string& text, std::string& out) {
  out += '"';
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          out += escape;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

void Write(const Json& value, std::string& out) {
  if (value.is_object()) {
    out += "{\n";
    bool first = true;
    bool afterObject = false;
    for (const auto& [key, member] : value.items()) {
      if (!first) out += afterObject ? "\n,\n" : ",\n";
      first = false;
      WriteText(key, out);
      out += ": ";
      Write(member, out);
      afterObject = member.is_object();
    }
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
  } else {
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
  Json reply = Json::object();
  reply["BaseResponse"] = Json{{"Ret", ret}, {"ErrMsg", ""}};
  for (const auto& [key, member] : rest.items()) reply[key] = member;
  return ServiceJson(reply);
}

}  // namespace qunbot::sim
