// The operator's name filter: does a text contain a filter?
//
// Byte-for-byte and case-sensitive on local texts, and a match starts only where a character does
// (never at the second byte of a double-byte character or inside a four-byte one). The operator
// searches what the window shows: a text whose emoji markup holds the filter once shown as emoji
// (net/display_text.h) contains it too. An empty filter is contained in every
// non-empty text and in no empty text. Pure; any thread.
#ifndef QUNBOT_ROBOT_NAME_FILTER_H_
#define QUNBOT_ROBOT_NAME_FILTER_H_

#include <string_view>

namespace qunbot {

bool ContainsFilter(std::string_view text, std::string_view filter);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_NAME_FILTER_H_
