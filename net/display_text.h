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
// Every view, log and API also shows what could steer a terminal or forge a line (control
// characters, line breaks inside a line, bidirectional overrides, non-characters) in a visible
// form, through VisibleText: DisplayText is emoji first, then VisibleText with "\r\n" kept.
//
// Recognised: both forms above with a class "emoji" + the code points in hex, each point beyond
// U+FFFF (1f…) in five digits and each other one in four: emoji1f389 is 🎉, emoji1f1e81f1f3 the
// two regional indicators of 🇨🇳, emoji2600 ☀. Markup of any other class, or hex that reads as no
// such run of code points, stays as it is. Pure; any thread.
#ifndef QUNBOT_NET_DISPLAY_TEXT_H_
#define QUNBOT_NET_DISPLAY_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

namespace qunbot {

// The one cleaning of texts from the service or an operator's file on their way to a terminal, a
// log file, the API, a page or a chart. Replaced by a visible form:
//   C0 controls and DEL: the control pictures U+2400-U+241F and U+2421 (ESC shows as "␛", CR
//     LF as "␍␊"), so nothing moves the cursor, clears the screen or starts a line;
//   C1 controls (U+0080-U+009F), the line and paragraph separators U+2028/U+2029, the
//     bidirectional embeddings, overrides and isolates (U+202A-U+202E, U+2066-U+2069), which could
//     make a line read as another, and the non-characters U+FFFE/U+FFFF (no XML may hold them):
//     "<U+XXXX>" with the code point in hex.
// A lone UTF-16 surrogate never reaches local text (the codec makes it "?"). With
// `keepLineBreaks`, each "\r\n" pair stays a line break (a text of several lines: the log, the
// details); any other CR or LF is shown. Everything else, every name without such characters
// included, comes back byte for byte, so names show and match as before. Pure; any thread.
std::string VisibleText(std::string_view text, bool keepLineBreaks = false);

// The one conversion of a name (or any text) from the service's forms to the form every view, log
// line, settings file and new record holds: each piece of emoji markup (both forms above) as the
// emoji it names, nothing else changed. Stored names of earlier runs may be in either markup form;
// they match through ShowsAs or StoredForms.
std::string ShownName(std::string_view text);
// Every form the same name may be stored in, `name` (as it arrived) first: then its shown form
// and, when it carries emoji markup, the contact list's flattened form and the member reply's
// <span> form; each form once. A name without markup has one form.
std::vector<std::string> StoredForms(std::string_view name);
// True when `name` (in any form) shows as `shown` (a ShownName): the comparison of a stored name
// with a name as shown, without converting a name that has no markup.
bool ShowsAs(std::string_view name, std::string_view shown);

// The local text a view shows for the local text `text`: emoji markup as emoji, then VisibleText
// with "\r\n" kept.
std::string DisplayText(std::string_view text);
// One line of it: a name, which no line break may split (a CR or LF shows as "␍", "␊").
std::string DisplayLine(std::string_view text);
// The same as UTF-8, for the web console and the charts: every group name, nickname, message and
// log line that leaves through a page, an API answer, the event stream or a chart goes through it.
// (Texts a page edits and sends back, the settings, leave through the plain codec, so they return
// unchanged.) Always valid UTF-8: a byte the codec cannot read becomes "?".
std::string DisplayUtf8(std::string_view text);
std::string DisplayLineUtf8(std::string_view text);

}  // namespace qunbot

#endif  // QUNBOT_NET_DISPLAY_TEXT_H_
