// SyncLedger: messages of four kinds injected into the simulator, each naming something of its
// own, and how often the robot acted on each, read back from what the simulator recorded, the rows
// of 邀请记录 and the log:
//
//   kind     injected                               acted on, counted by              lasting effect
//   join     "老板"邀请"新人N"加入了群聊              log lines "…邀请新人N加入了群聊"   a row 老板|新人N
//   advert   member 广告N (@adN) writes a keyword   removal requests naming @adN      @adN removed
//   query    member 问者N (@qN) writes 邀请查询      replies "问者N共邀请…"             the reply
//   friend   friend request from @frN               verify requests naming @frN       @frN accepted
//
// A message was handled once when it was acted on once and left its effect; lost when it was
// never acted on or left no effect; handled twice when it was acted on (or recorded) more often.
// Texts inside are local text (code page 936); the simulator gets UTF-8.
//
// Threads: one thread at a time; the simulator, the store and the model guard themselves.
#ifndef QUNBOT_TESTS_ROBOT_SYNC_LEDGER_H_
#define QUNBOT_TESTS_ROBOT_SYNC_LEDGER_H_

#include <string>
#include <vector>

#include "sim/chat_sim.h"
#include "storage/invitation_store.h"
#include "tests/robot/test_view.h"

namespace qunbot::testing {

class SyncLedger {
 public:
  // `group`: the served group's user name, `inviter`: a name (local text) inviting the newcomers.
  SyncLedger(sim::ChatSim& sim, std::string group, std::string inviter);

  // Ticks and fills what the four kinds need: the keyword 招代理 and its removal with a notice,
  // friend requests accepted without picture or greeting; invitations recorded unchecked.
  static void PrepareView(TestView& view);

  // Injects the next message; the kinds take turns: join, advert, query, friend.
  void InjectNext();
  int Injected() const { return static_cast<int>(entries_.size()); }

  struct Tally {
    int injected = 0;
    int once = 0;
    int lost = 0;
    int twice = 0;
    std::vector<std::string> problems;  // one line per message not handled exactly once
    std::string Summary() const;        // "injected N / handled N / lost N / handled twice N"
  };
  Tally Count(InvitationStore& store, TestView& view) const;

 private:
  enum class Kind { kJoin, kAdvert, kQuery, kFriend };
  struct Entry {
    Kind kind;
    std::string name;  // local text
    std::string user;  // user name (empty for a join)
  };

  sim::ChatSim& sim_;
  const std::string group_;
  const std::string inviter_;
  std::vector<Entry> entries_;
};

}  // namespace qunbot::testing

#endif  // QUNBOT_TESTS_ROBOT_SYNC_LEDGER_H_
