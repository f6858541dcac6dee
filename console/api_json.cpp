/*
 * Implements the JSON helpers the console API files share. Dump turns an answer into compact text.
 * Member checks the type of one body member and writes the error a caller returns. SettingJson and
 * SettingValueOf carry a setting out to a page and back: outgoing text uses LocalToUtf8, incoming
 * text uses Utf8ToLocal, and WindowLines gives multi-line text the window's line ends.
 */
#include "console/api_json.h"

#include "net/local_text_codec.h"

namespace qunbot {
namespace {

// Line ends as the window's multi-line boxes leave them: "\r\n" each.
std::string WindowLines(const std::string& text) {
  std::string lines;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      // A "\r\n" pair is consumed as a single line end, so "a\nb\rc\r\nd" becomes
      // "a\r\nb\r\nc\r\nd" with no doubled breaks.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines += "\r\n";
    } else if (text[i] == '\n') {
      lines += "\r\n";
    } else {
      lines += text[i];
    }
  }
  return lines;
}

}  // namespace

std::string Dump(const Json& json) {
  // An indent of -1 gives compact output, and replace turns bytes that are not valid UTF-8 into
  // U+FFFD instead of throwing.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

ApiReply OkReply() { return {200, R"({"ok":true})"}; }

bool Member(const Json& body, const char* name, Json::value_t type, std::string* error) {
  if (body.contains(name)) {
    const Json& value = body[name];
    // A row id must be an unsigned integer, so negative or fractional numbers fail; any type other
    // than the three listed is checked as a string.
    const bool fits = type == Json::value_t::number_unsigned ? value.is_number_unsigned()
                      : type == Json::value_t::boolean       ? value.is_boolean()
                      : type == Json::value_t::array         ? value.is_array()
                                                             : value.is_string();
    if (fits) return true;
  }
  *error = std::string("\"") + name + "\" missing or not " +
           (type == Json::value_t::number_unsigned ? "a row id"
            : type == Json::value_t::boolean       ? "true or false"
            : type == Json::value_t::array         ? "a list"
                                                   : "a text");
  return false;
}

const char* KindName(const SettingSpec& spec) {
  if (spec.kind == SettingKind::kCheckBox) return "check";
  return IsMultiLine(spec.kind) ? "lines" : "line";
}

Json SettingJson(const SettingSpec& spec, const SettingValue& value) {
  Json setting = {{"control", LocalToUtf8(spec.control)},
                  {"key", LocalToUtf8(spec.key)},
                  {"kind", KindName(spec)}};
  if (spec.kind == SettingKind::kCheckBox) {
    setting["on"] = value.on;
  } else {
    // An editable value leaves exactly as it comes back (Utf8ToLocal), never in a display form.
    setting["text"] = LocalToUtf8(value.text);
  }
  return setting;
}

std::optional<SettingValue> SettingValueOf(const SettingSpec& spec, const Json& body,
                                           std::string* error) {
  using T = Json::value_t;
  if (spec.kind == SettingKind::kCheckBox) {
    if (!Member(body, "on", T::boolean, error)) return std::nullopt;
    // A check box value carries no text.
    return SettingValue{body["on"].get<bool>(), {}};
  }
  if (!Member(body, "text", T::string, error)) return std::nullopt;
  const std::string value = body["text"].get<std::string>();
  // Only one-line kinds reject line breaks. Multi-line text is converted to local text first and
  // then has every line end made "\r\n".
  if (!IsMultiLine(spec.kind) && value.find_first_of("\r\n") != std::string::npos) {
    *error = "a one-line setting takes no line break";
    return std::nullopt;
  }
  return SettingValue{
      false, IsMultiLine(spec.kind) ? WindowLines(Utf8ToLocal(value)) : Utf8ToLocal(value)};
}

}  // namespace qunbot
