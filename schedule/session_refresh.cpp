/*
 * Decides when the session refresh repeats the init call, using minutes of the hour read from a
 * style 0 stamp. SessionRefresher keeps the reference minute and moves it only after a call that
 * returns a user name.
 */
#include "schedule/session_refresh.h"

#include "net/text_helpers.h"
#include "robot/session/chat_service.h"
#include "robot/robot_context.h"
#include "schedule/date_time_format.h"

namespace qunbot {

// Examples: a 10 and b 13 give 3; a 58 and b 1 give 1 + 60 - 58 = 3; a 10 and b 5 in the next hour
// give -5, which is not over 2.
int RefreshElapsedMinutes(int a, int b) { return a < 56 ? b - a : b + 60 - a; }

int MinuteOfStamp(const std::string& style0Text) {
  // In a style 0 text, the two digits between 时 and 分 are the minute; anything else yields -1,
  // which Refresh ignores.
  const std::string digits = TextBetween(style0Text, "时", "分");
  if (digits.size() != 2 || digits[0] < '0' || digits[0] > '9' || digits[1] < '0' ||
      digits[1] > '9') {
    return -1;
  }
  return (digits[0] - '0') * 10 + (digits[1] - '0');
}

int RefreshMinuteOf(std::time_t moment) { return MinuteOfStamp(FormatDateTime(moment, 0, 0)); }

bool SessionRefresher::Refresh(RobotContext& context, ChatService& service, int currentMinute) {
  if (currentMinute < 0 || context.model.OwnUserName().empty()) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (referenceMinute_ < 0) {
      referenceMinute_ = currentMinute;
      return false;
    }
    if (RefreshElapsedMinutes(referenceMinute_, currentMinute) <= 2) return false;
  }
  // The init call is made without the lock, so a slow call does not hold mutex_.
  const std::string userName = service.InitSessionUserName();
  if (userName.empty()) return false;
  context.model.SetOwnUserName(userName);
  std::lock_guard<std::mutex> lock(mutex_);
  referenceMinute_ = currentMinute;
  return true;
}

}  // namespace qunbot
