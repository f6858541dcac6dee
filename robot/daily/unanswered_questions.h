// UnansweredQuestions: the questions addressed to the robot that found no answer in `智能回复`,
// kept for the operator to answer (the newest kKept, in memory for this run).
//
// Threads: any; one mutex. No failure modes.
#ifndef QUNBOT_ROBOT_DAILY_UNANSWERED_QUESTIONS_H_
#define QUNBOT_ROBOT_DAILY_UNANSWERED_QUESTIONS_H_

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace qunbot {

struct UnansweredQuestion {
  std::string time;      // NowText when it was asked
  std::string group;     // the group's name
  std::string question;  // as asked (after the mention)
};

class UnansweredQuestions {
 public:
  static constexpr size_t kKept = 200;
  // Adds a question; the oldest one goes when kKept are kept. The same question asked again in
  // the same group moves to the front instead of being kept twice.
  void Add(UnansweredQuestion question);
  // Newest first.
  std::vector<UnansweredQuestion> List() const;
  // Forgets the questions equal to `question` (once it has an answer).
  void Forget(const std::string& question);

 private:
  mutable std::mutex mutex_;
  std::deque<UnansweredQuestion> questions_;  // guarded by mutex_; newest first
};

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_DAILY_UNANSWERED_QUESTIONS_H_
