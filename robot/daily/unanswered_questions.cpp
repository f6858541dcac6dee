/*
 * Keeps the unanswered questions in a deque with the newest at the front. A question is the same
 * when both its group and its text match.
 */
#include "robot/daily/unanswered_questions.h"

#include <algorithm>

namespace qunbot {

void UnansweredQuestions::Add(UnansweredQuestion question) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(questions_, [&](const UnansweredQuestion& q) {
    return q.group == question.group && q.question == question.question;
  });
  questions_.push_front(std::move(question));
  // Each Add puts in one question, so at most one is over the limit and the oldest at the back
  // goes.
  if (questions_.size() > kKept) questions_.pop_back();
}

std::vector<UnansweredQuestion> UnansweredQuestions::List() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {questions_.begin(), questions_.end()};
}

void UnansweredQuestions::Forget(const std::string& question) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Matching is on the text alone, so the question is forgotten in every group that asked it.
  std::erase_if(questions_, [&](const UnansweredQuestion& q) { return q.question == question; });
}

}  // namespace qunbot
