#include "schedule/date_time_format.h"

namespace qunbot {

std::string FormatDateTime(const std::tm&, int, int) { return {}; }
std::string FormatDateTime(std::time_t, int, int) { return {}; }
std::string DateTimeStamp(const std::tm&) { return {}; }
std::string DateTimeStamp() { return {}; }

}  // namespace qunbot
