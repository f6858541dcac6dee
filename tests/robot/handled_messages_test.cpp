#include "robot/session/handled_messages.h"

#include <gtest/gtest.h>

namespace qunbot {
namespace {

TEST(HandledMessagesTest, KnowsAMessageByNewMsgIdElseMsgId) {
  HandledMessages handled;
  const struct Case {
    const char* msgId;
    const char* newMsgId;
    bool first;
  } cases[] = {
      {"4821937460123456", "4821937460123456", true},
      {"4821937460123456", "4821937460123456", false},  // delivered again
      {"", "4821937460123456", false},                  // the same message by its NewMsgId alone
      {"4821937460123457", "", true},                   // no NewMsgId: known by its MsgId
      {"4821937460123457", "0", false},                 // "0" counts as none
      {"18446744073709551615", "", true},               // the largest 64-bit id
      {"18446744073709551616", "", true},               // past 64 bits: kept by its hash
      {"18446744073709551616", "", false},
      {"abc", "", true},
      {"abc", "", false},
      {"", "", true},  // no id at all: always new
      {"", "", true},
      {"0", "0", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(handled.FirstSight(c.msgId, c.newMsgId), c.first) << c.msgId << " / " << c.newMsgId;
  }
  EXPECT_EQ(handled.Size(), 5u);
}

TEST(HandledMessagesTest, ForgetsTheOldestBeyondItsCapacity) {
  HandledMessages handled(3);
  for (const char* id : {"1", "2", "3", "4"}) EXPECT_TRUE(handled.FirstSight(id, ""));
  EXPECT_EQ(handled.Size(), 3u);
  EXPECT_FALSE(handled.FirstSight("2", ""));
  EXPECT_FALSE(handled.FirstSight("4", ""));
  EXPECT_TRUE(handled.FirstSight("1", ""));  // forgotten, so new again; "2" goes in its place
  EXPECT_FALSE(handled.FirstSight("3", ""));
  EXPECT_TRUE(handled.FirstSight("2", ""));
  EXPECT_EQ(handled.Size(), 3u);
}

}  // namespace
}  // namespace qunbot
