// DisplayText: a text of the robot as a view shows it, with the service's emoji markup shown as
// the emoji it names.
//
// The service writes an emoji picture in a name as <span class="emoji emoji1f389"></span>; the
// contact list's names carry it flattened to "emoji emoji1f389 " (the class name and a space).
// The rules compare, and the database keeps, names in exactly the form they arrive, so a member
// recorded last year still matches; only what a view shows changes. Every view (the window, the
// terminal, the web console) passes the texts it shows through this one function and then
// converts the local text to its own encoding; texts an operator edits are shown as they are.
//
// Recognised: both forms above with a class "emoji" + the code points in hex, each point beyond
// U+FFFF (1f…) in five digits and each other one in four: emoji1f389 is 🎉, emoji1f1e81f1f3 the
// two regional indicators of 🇨🇳, emoji2600 ☀. Markup of any other class, or hex that reads as no
// such run of code points, stays as it is. Pure; any thread.
#ifndef QUNBOT_NET_DISPLAY_TEXT_H_
#define QUNBOT_NET_DISPLAY_TEXT_H_

#include <string>
#include <string_view>

namespace qunbot {

// The local text a view shows for the local text `text`.
std::string DisplayText(std::string_view text);
// The same as UTF-8, for the web console and the charts: every group name, nickname, message and
// log line that leaves through a page, an API answer, the event stream or a chart goes through it.
// (Texts a page edits and sends back, the settings, leave through the plain codec, so they return
// unchanged.) Always valid UTF-8: a byte the codec cannot read becomes "?".
std::string DisplayUtf8(std::string_view text);

}  // namespace qunbot

#endif  // QUNBOT_NET_DISPLAY_TEXT_H_
