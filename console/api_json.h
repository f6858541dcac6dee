// Small pieces the console's API files share: the JSON answers, the checks of a request's body,
// and a setting as the API shows and takes it.
//
// A setting keeps the window's meaning and checks: a check box takes true or false, a one-line
// text box takes no line break, a multi-line box's lines end in "\r\n" as the window's do. Its
// text leaves through the plain codec (LocalToUtf8), so that a page's edit comes back byte for
// byte. Pure functions; any thread.
#ifndef QUNBOT_CONSOLE_API_JSON_H_
#define QUNBOT_CONSOLE_API_JSON_H_

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "console/console_api.h"
#include "net/display_text.h"
#include "robot/state/setting.h"

namespace qunbot {

using Json = nlohmann::json;

// The JSON text of an answer (text that is no UTF-8 is replaced, never thrown about).
std::string Dump(const Json& json);
ApiReply OkReply();
// A JSON body's member of the given type; false (and `error` set) when it is missing or another
// type.
bool Member(const Json& body, const char* name, Json::value_t type, std::string* error);
// A list row as {"id", "ticked", and its cells under `names`, each as a view shows it}.
template <typename Row>
Json RowJson(const Row& row, std::initializer_list<const char*> names) {
  Json json = {{"id", row.id}, {"ticked", row.ticked}};
  const std::vector<std::string> cells = row.Cells();
  size_t i = 0;
  for (const char* name : names)
    json[name] = DisplayLineUtf8(i < cells.size() ? cells[i++] : std::string());
  return json;
}

// "check", "line" or "lines".
const char* KindName(const SettingSpec& spec);
// {"control", "key", "kind", "on" or "text"} of a value of the setting.
Json SettingJson(const SettingSpec& spec, const SettingValue& value);
// The value a body gives the setting ("on" for a check box, "text" for the others, in the form the
// window keeps); nullopt and `error` set when it gives none the setting can take.
std::optional<SettingValue> SettingValueOf(const SettingSpec& spec, const Json& body,
                                           std::string* error);

}  // namespace qunbot

#endif  // QUNBOT_CONSOLE_API_JSON_H_
