// The operator's name filter: does a text contain a filter?
//
// Byte-for-byte and case-sensitive on code page 936 texts, and a match never starts inside a
// double-byte character (the second byte of one). An empty filter is contained in every
// non-empty text and in no empty text. Pure; any thread.
#ifndef QUNBOT_ROBOT_NAME_FILTER_H_
#define QUNBOT_ROBOT_NAME_FILTER_H_

#include <string_view>

namespace qunbot {

bool ContainsFilter(std::string_view text, std::string_view filter);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_NAME_FILTER_H_
