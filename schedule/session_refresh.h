// The session refresh (`时钟3`): now and then the init call is made again and only the account's
// own user name is kept from it.
//
// The rule: b is the current minute of the hour (the two digits between "时" and "分" of
// FormatDateTime(now, 0, 0)); a is the minute of the reference moment. The elapsed minutes are
// b - a when a < 56 and b + 60 - a when a >= 56; the init call is made when they exceed 2.
// Reference moment: the minute of the first refresh tick that finds the account logged in (its
// own user name known); it moves to the minute of every refresh made. Before login nothing is
// done, and no call is made on the tick that sets the reference.
//
// Threads: a SessionRefresher's Refresh runs on the robot's refresh worker (one at a time); the
// reference is guarded by a mutex that is not held during the init call. An init call that fails
// (empty user name) leaves OwnUserName and the reference as they were.
#ifndef QUNBOT_SCHEDULE_SESSION_REFRESH_H_
#define QUNBOT_SCHEDULE_SESSION_REFRESH_H_

#include <ctime>
#include <mutex>
#include <string>

namespace qunbot {

struct RobotContext;
class ChatService;

// Elapsed minutes as the rule counts them.
int RefreshElapsedMinutes(int referenceMinute, int currentMinute);
// The minute of the hour in a FormatDateTime style 0 text; -1 when it has none.
int MinuteOfStamp(const std::string& style0Text);
// The minute of the hour of `moment` as the rule reads it.
int RefreshMinuteOf(std::time_t moment);

class SessionRefresher {
 public:
  // One refresh decision at `currentMinute`; true when the init call was made and gave a user name.
  bool Refresh(RobotContext& context, ChatService& service, int currentMinute);

 private:
  std::mutex mutex_;
  int referenceMinute_ = -1;  // guarded by mutex_; -1 until set
};

}  // namespace qunbot

#endif  // QUNBOT_SCHEDULE_SESSION_REFRESH_H_
