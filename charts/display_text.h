// The one conversion of the core's local text into the UTF-8 that the web console and the charts
// show: every group name, nickname, message and log line that leaves through a page, an API answer,
// the event stream or a chart goes through DisplayUtf8, and through nothing else. (Texts a page
// edits and sends back — the settings — leave through the plain codec, so they return unchanged.)
//
// Pure; any thread. Never fails: a byte the codec cannot read becomes "?", so the result is always
// valid UTF-8.
#ifndef QUNBOT_CHARTS_DISPLAY_TEXT_H_
#define QUNBOT_CHARTS_DISPLAY_TEXT_H_

#include <string>
#include <string_view>

namespace qunbot {

std::string DisplayUtf8(std::string_view local);

}  // namespace qunbot

#endif  // QUNBOT_CHARTS_DISPLAY_TEXT_H_
