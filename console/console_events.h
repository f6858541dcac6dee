// ConsoleEvents: what the web console's event streams (server-sent events) tell the pages.
//
// It listens to the robot's model and only counts: the log grew ("log"), the state a page shows
// changed ("state": settings, lists, own names, details, caption, status line, questions, the
// operator's queue), the QR picture changed ("qr"), and it keeps the last notices ("notice", with
// their text). A stream remembers what it has told (a Seen) and asks Take for what happened since;
// the page then fetches the state or the log's new lines itself, so nothing is lost or told twice
// however far a slow page falls behind, and the memory used does not grow with it.
//
// Threads: the model's listener runs on the changing thread, takes one mutex for a moment, calls
// the wake function (which must never wait: the server only posts a note to its own thread) and
// never waits. Take never waits either. After Stop, Take says the streams are over. Streams are
// counted: Enter refuses beyond `maxStreams`.
#ifndef QUNBOT_CONSOLE_CONSOLE_EVENTS_H_
#define QUNBOT_CONSOLE_CONSOLE_EVENTS_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "robot/state/robot_model.h"

namespace qunbot {

class ConsoleEvents {
 public:
  struct Seen {
    std::uint64_t log = 0, state = 0, qr = 0, notices = 0;
  };

  ConsoleEvents(RobotModel& model, int maxStreams);
  ~ConsoleEvents();
  ConsoleEvents(const ConsoleEvents&) = delete;
  ConsoleEvents& operator=(const ConsoleEvents&) = delete;

  // What has happened so far (a new stream starts from here).
  Seen Now() const;
  // Appends the events (server-sent event text) for what happened after `seen`, if anything, and
  // moves `seen` on. False once stopped.
  bool Take(Seen& seen, std::string* events);
  // `wake` is called after every change a stream tells, and at Stop (null: nobody).
  void SetWake(std::function<void()> wake);
  // The QR picture's version (it changes with each new picture).
  std::uint64_t QrVersion() const;
  void Stop();

  bool Enter();  // false when `maxStreams` streams are open
  void Leave();

 private:
  void OnChange(const Change& change);

  RobotModel& model_;
  const int maxStreams_;
  int listener_ = 0;
  mutable std::mutex mutex_;
  std::function<void()> wake_;       // guarded by mutex_
  Seen happened_;                    // guarded by mutex_
  std::deque<std::string> notices_;  // guarded by mutex_: the last notices (local text)
  bool stopped_ = false;             // guarded by mutex_
  int streams_ = 0;                  // guarded by mutex_
};

}  // namespace qunbot

#endif  // QUNBOT_CONSOLE_CONSOLE_EVENTS_H_
