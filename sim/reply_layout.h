// ServiceJson: writes a JSON value in the chat service's own reply layout.
//
// Every member starts a line ("\"Key\": value"); members are separated by ",\n", except after a
// nested object, whose closing brace is followed by "\n,\n". Objects open with "{\n" and close with
// "\n}"; arrays of objects read "[{\n...\n}\n,{\n...\n}\n]", other arrays "[1,2]", empty ones "[]".
// Texts are written as UTF-8 with only the quote, the backslash and control characters escaped.
// So a reply begins "{\n\"BaseResponse\": {\n\"Ret\": 0,\n\"ErrMsg\": \"\"\n}\n,\n". Any thread; never fails.
#ifndef QUNBOT_SIM_REPLY_LAYOUT_H_
#define QUNBOT_SIM_REPLY_LAYOUT_H_

#include <nlohmann/json.hpp>
#include <string>

namespace qunbot::sim {

using Json = nlohmann::ordered_json;

std::string ServiceJson(const Json& value);

// {"BaseResponse": {"Ret": ret, "ErrMsg": ""}} followed by the members of `rest`, in the layout above.
std::string ServiceReply(int ret, const Json& rest = Json::object());

}  // namespace qunbot::sim

#endif  // QUNBOT_SIM_REPLY_LAYOUT_H_
