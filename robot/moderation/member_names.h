// Names of members as the moderation lists compare them.
//
// A name from the service carries an emoji as the service's markup; one an operator typed into a
// list carries the emoji itself. Two names are the same name when they are equal byte for byte or
// when a view shows them alike (net/display_text.h), so either form finds the other. Lists are
// texts of one name per line ("\r\n"); blanks around a line and empty lines are no names.
//
// Pure; any thread; local text.
#ifndef QUNBOT_ROBOT_MODERATION_MEMBER_NAMES_H_
#define QUNBOT_ROBOT_MODERATION_MEMBER_NAMES_H_

#include <string>
#include <vector>

namespace qunbot {

bool SameName(const std::string& a, const std::string& b);
// The names of a list, one per line, blanks around each cut off, empty lines left out.
std::vector<std::string> NameList(const std::string& listText);
// True when the list holds any of `names` (the same name, as above).
bool ListHoldsAnyOf(const std::string& listText, const std::vector<std::string>& names);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_MODERATION_MEMBER_NAMES_H_
