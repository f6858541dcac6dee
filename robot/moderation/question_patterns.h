// QuestionPatterns: the questions of `智能回复` written as patterns ("*价格*", "re:…"), each made
// ready for matching once (robot/moderation/keyword_patterns.h) and kept while it is asked for, so a
// table of many pattern questions compiles each one once, not at every mention. At most kKept
// questions are kept; past that the cache starts afresh (a table edited over a long run).
//
// Threads: any; one mutex, not held while a pattern is made.
#ifndef QUNBOT_ROBOT_MODERATION_QUESTION_PATTERNS_H_
#define QUNBOT_ROBOT_MODERATION_QUESTION_PATTERNS_H_

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "robot/moderation/keyword_patterns.h"

namespace qunbot {

class QuestionPatterns {
 public:
  static constexpr size_t kKept = 4096;
  // The pattern of one question (a one-line keyword list).
  std::shared_ptr<const KeywordPatterns> For(const std::string& question);

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<const KeywordPatterns>> made_;  // guarded by mutex_
};

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_MODERATION_QUESTION_PATTERNS_H_
