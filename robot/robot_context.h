// The objects that the robot's workers and rules share: the model (its state and its views'
// notifications), the session, the store, the clock, and the small records the rules keep.
//
// Built once (by the Robot, or by a test) before the first worker starts and kept alive until every
// worker has ended. The client and the store guard themselves; the model, the connection state, the
// served lists, the notices said once, the memory of handled messages, the kept joins and the
// moderation's records (keyword patterns, flood watch, warnings, rosters) guard themselves too, so
// any thread may use them.
#ifndef QUNBOT_ROBOT_ROBOT_CONTEXT_H_
#define QUNBOT_ROBOT_ROBOT_CONTEXT_H_

#include <filesystem>
#include <mutex>
#include <string>

#include "robot/clock.h"
#include "robot/daily/friend_requests.h"
#include "robot/daily/unanswered_questions.h"
#include "robot/files/join_backlog.h"
#include "robot/moderation/flood_watch.h"
#include "robot/moderation/keyword_patterns.h"
#include "robot/moderation/member_roster.h"
#include "robot/moderation/question_patterns.h"
#include "robot/moderation/warning_book.h"
#include "robot/robot_counters.h"
#include "robot/session/connection_state.h"
#include "robot/state/robot_model.h"
#include "robot/state/served_lists.h"
#include "robot/stats/daily_statistics.h"
#include "robot/session/handled_messages.h"

namespace qunbot {

class WebWxClient;
class InvitationStore;

// Remembers the last text a notice was given for, so a notice repeats only when its cause changes.
class NoticeOnce {
 public:
  // True (and `cause` remembered) when `cause` differs from the last one.
  bool First(const std::string& cause) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (said_ && cause_ == cause) return false;
    said_ = true;
    cause_ = cause;
    return true;
  }
  // Forgets the cause (the condition is over).
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    said_ = false;
  }

 private:
  std::mutex mutex_;
  bool said_ = false;  // guarded by mutex_
  std::string cause_;  // guarded by mutex_
};

struct RobotContext {
  RobotModel model;                  // the state, and the changes the views see
  WebWxClient* client = nullptr;     // the one session with the service
  InvitationStore* store = nullptr;  // `数据库.mdb`
  Clock* clock = &DefaultClock();    // every wait
  std::filesystem::path runDir;      // holds `配置.ini`, `数据库.mdb`, `图片`, …
  ConnectionStatus connection;       // the state the operator sees (connection_report.h)
  ServedListsKeeper served;          // ticked groups and admins kept across runs
  NoticeOnce lengthLimitOff;         // the length limit that was reported as switched off
  HandledMessages handledMessages;   // messages handled in this run, by id
  RobotCounters counters;            // syncs, messages, joins, removals: for /metrics
  KeywordPatternCache keywordPatterns;  // the keyword lists in use, made ready for matching
  FloodWatch flood;                  // recent messages per member, for 刷屏条数 / 刷屏秒数
  WarningBook warnings;              // offences within 24 hours, for 警告次数 (kept in the run folder)
  MemberRosters rosters;             // each served group's members before the next join notice
  JoinBacklog keptJoins;             // joins the database did not take yet
  QuestionPatterns questionPatterns;  // the questions of `智能回复` written as patterns
  UnansweredQuestions unanswered;    // questions to the robot that found no answer
  FriendRequests friendRequests;     // friend requests waiting for the operator
  DailyStatistics statistics;        // each group's figures of the day, written to `群统计`
};

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_ROBOT_CONTEXT_H_
