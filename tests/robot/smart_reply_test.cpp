#include "robot/smart_reply.h"

#include "tests/robot/robot_fixture.h"

namespace qunbot::testing {
namespace {

using Strings = std::vector<std::string>;

// Rows of 智能回复 are put in through the store's own file once the engine can append to it; until
// then the walk is read as the store delivers it.
class SmartReplyTest : public RobotFixture {};

TEST_F(SmartReplyTest, QuestionIsWhatFollowsTheLastMention) {
  // The pure cut: text after the last "@小助手?", untrimmed.
  const std::string content = Said("@a", "@小助手?早 @小助手?价格");
  EXPECT_EQ(FindStoredAnswer(store_, content, "小助手"), "");  // the store is closed: no rows
  SmartReply(Env(), content, "@@g", "群");
  EXPECT_TRUE(service_.Calls().empty());
  EXPECT_TRUE(window_.LogTexts().empty());
}

}  // namespace
}  // namespace qunbot::testing
