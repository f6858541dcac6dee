// Names in the robot's own texts: `{新人}`, `{群名}` and `{邀请人}` in the welcome, the message after
// every N joins, the timed broadcast, the clock-time schedules and the friend greeting.
//
// Each placeholder is replaced by its name as a view shows it (DisplayLine: the service's emoji
// markup as the emoji, control characters and line breaks in a visible form), so nobody's name
// can add lines or markup to the robot's message. `{新人}` is the newcomer's name, or several joined
// by "、" (for a friend greeting: the new friend's name); `{群名}` the group's name; `{邀请人}` the
// inviter's name. A name that is not known in a text's context reads as "". A text without
// placeholders comes back byte for byte as it was.
//
// Pure; any thread; local text.
#ifndef QUNBOT_ROBOT_RULES_NAME_PLACEHOLDERS_H_
#define QUNBOT_ROBOT_RULES_NAME_PLACEHOLDERS_H_

#include <string>
#include <vector>

namespace qunbot {

struct PlaceholderNames {
  std::vector<std::string> newcomers;
  std::string group;
  std::string inviter;
};

std::string FillNames(const std::string& text, const PlaceholderNames& names);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_RULES_NAME_PLACEHOLDERS_H_
