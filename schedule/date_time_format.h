// Date and time texts made from fixed pictures, as the Windows date/time picture functions do.
//
// Pure functions of their arguments (the overloads without a moment read the local clock); any
// thread may call them. No locks, nothing throws. "" when the moment is not a valid calendar date
// and time.
#ifndef QUNBOT_SCHEDULE_DATE_TIME_FORMAT_H_
#define QUNBOT_SCHEDULE_DATE_TIME_FORMAT_H_

#include <ctime>
#include <string>

namespace qunbot {

// Style 0 to 3 chooses the pictures, part 0 to 5 what is shown (any other value counts as 0):
//   style 0: "yyyy年MM月dd日 " "hh时mm分ss秒"   1: "yyyy-MM-dd " "hh:mm:ss"
//   style 2: "yyyy/MM/dd " "hh/mm/ss"           3: "yyyyMMdd" "hhmmss"
//   part 0: date and time; 1: date without the trailing space; 2: month and day; 3: time;
//   4: hour and minute; 5: minute and second.
// "hh" is the hour on the 12-hour clock (01 to 12) with no AM/PM marker.
// `moment` is a broken-down local time (tm_year from 1900, tm_mon 0-11, tm_mday 1-31).
std::string FormatDateTime(const std::tm& moment, int style, int part);
// The same for a point in time (seconds since the Unix epoch), taken in the local time zone.
// (<chrono> is avoided on purpose: libstdc++'s <chrono> does not compile with -fexec-charset=GBK.)
std::string FormatDateTime(std::time_t moment, int style, int part);

// The stamp that names the copies written at exit: '2016年05月03日 15时04分05秒'. Unlike style 0
// of FormatDateTime the hour is on the 24-hour clock (00 to 23), so exits twelve hours apart on
// the same day get different names.
std::string DateTimeStamp(const std::tm& moment);
std::string DateTimeStamp();  // now, local time

}  // namespace qunbot

#endif  // QUNBOT_SCHEDULE_DATE_TIME_FORMAT_H_
