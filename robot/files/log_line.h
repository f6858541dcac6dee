// The running log's line form: the time, one blank, the message.
//
// The time reads '2016年5月3日15时04分05秒': the date and hour without leading zeros, minutes and
// seconds always two digits, so a line never runs its time into its text. Balloons and stored
// dates keep NowText; only the log uses this form.
//
// Pure except LogLine (it reads the local clock); any thread; nothing fails.
#ifndef QUNBOT_ROBOT_FILES_LOG_LINE_H_
#define QUNBOT_ROBOT_FILES_LOG_LINE_H_

#include <ctime>
#include <string>

namespace qunbot {

std::string LogTimeTextOf(const std::tm& local);
// LogTimeText of now, " ", then `text` (which carries its own "\r\n").
std::string LogLine(const std::string& text);
// A line that some part of the program stamped with NowText, stamped the log's way instead.
std::string RestampedLogLine(const std::string& nowTextLine);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_FILES_LOG_LINE_H_
