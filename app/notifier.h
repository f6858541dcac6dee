// Notifier: tells an operator away from the screen what needs them (`--notify-url URL`).
//
// When the service no longer accepts the session ("expired"), when a login needs a QR code
// scanned ("waiting_for_scan") and when the robot stops ("stopped"), one JSON object is POSTed to
// the URL (UTF-8, Content-Type: application/json):
//
//   {"state": "expired", "reason": "…", "group": "测试群、另一个群", "time":
//   "2026-05-03T15:04:05+08:00"}
//
// `reason` is the connection's reason as the log gives it, `group` the served (ticked) groups'
// names, shown as every view shows them. A POST that fails or gets no 2xx answer is tried again
// after 1 s, 2 s, 4 s … (at most a minute apart, at most kTries times); the log says once when a
// notification could not be delivered.
//
// Threads: the model's listener only queues (at most kMaxQueued waiting notifications: the oldest
// goes first); one worker of its own posts, so nothing here ever blocks the robot. Stopped waits
// (at most `waitMs`) for what is queued to go out; the destructor stops the worker.
#ifndef QUNBOT_APP_NOTIFIER_H_
#define QUNBOT_APP_NOTIFIER_H_

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace qunbot {

struct RobotContext;
struct Change;

class Notifier {
 public:
  static constexpr int kTries = 8;
  static constexpr std::size_t kMaxQueued = 32;

  // `caFile`: the CA bundle for an https URL ("": the system's).
  Notifier(RobotContext& context, std::string url, std::string caFile = "");
  ~Notifier();
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  // The robot stops: queues "stopped" and waits up to `waitMs` for the queue to be sent.
  void Stopped(int waitMs);

 private:
  void OnChange(const Change& change);
  void Queue(const std::string& state, const std::string& reason);
  void Run(std::stop_token stop);
  bool Post(const std::string& body);

  RobotContext& context_;
  const std::string url_;
  const std::string caFile_;
  int listener_ = 0;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<std::string> queue_;  // guarded by mutex_: JSON bodies
  bool sending_ = false;           // guarded by mutex_: the worker holds one taken from the queue
  std::string lastState_;          // guarded by mutex_: the state last told
  std::jthread worker_;
};

}  // namespace qunbot

#endif  // QUNBOT_APP_NOTIFIER_H_
