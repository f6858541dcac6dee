// Backoff: the growing waits between retries against a service that cannot be reached or refuses.
//
// The first wait is 1 s; each further one doubles, up to 60 s; Reset after a success starts again
// from 1 s. So a refusing service sees a handful of requests a minute at most, never a tight loop.
//
// One object per retrying worker; not thread-safe. No failure modes.
#ifndef QUNBOT_ROBOT_SESSION_BACKOFF_H_
#define QUNBOT_ROBOT_SESSION_BACKOFF_H_

namespace qunbot {

class Backoff {
 public:
  static constexpr int kFirstMs = 1000;
  static constexpr int kCapMs = 60000;

  // The wait before the next retry, in milliseconds; each call doubles the next one.
  int NextMs();
  void Reset() { next_ = kFirstMs; }

 private:
  int next_ = kFirstMs;
};

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_SESSION_BACKOFF_H_
