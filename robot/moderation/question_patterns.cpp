/*
 * Returns a question's compiled pattern, looking it up under the mutex and compiling outside it on
 * a miss. When kKept are held, the whole map is cleared.
 */
#include "robot/moderation/question_patterns.h"

namespace qunbot {

std::shared_ptr<const KeywordPatterns> QuestionPatterns::For(const std::string& question) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const auto found = made_.find(question); found != made_.end()) return found->second;
  }
  auto made = std::make_shared<const KeywordPatterns>(question);
  std::lock_guard<std::mutex> lock(mutex_);
  if (made_.size() >= kKept) made_.clear();
  // If another thread stored the same question meanwhile, emplace keeps and returns that pattern.
  return made_.emplace(question, std::move(made)).first->second;
}

}  // namespace qunbot
