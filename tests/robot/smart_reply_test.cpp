/*
 * Checks the smart-reply rule against its own 智能回复 rows: which text counts as the question, which
 * stored answer is sent to the group, and what the log and balloons show when the send succeeds or
 * fails. SetUp writes the rows straight into the database file and then reopens the store so the
 * rule reads them.
 */
#include "robot/rules/smart_reply.h"

#include "storage/jet/database.h"
#include "net/text_helpers.h"
#include "tests/robot/robot_fixture.h"

namespace qunbot::testing {
namespace {

using Strings = std::vector<std::string>;

class SmartReplyTest : public RobotFixture {
 protected:
  void SetUp() override {
    OpenStore();
    // The invitation store is closed before the same .mdb file is opened directly with jet, and
    // the store is reopened only after that handle is released.
    store_.CloseInvitationStore();
    std::unique_ptr<jet::Database> db;
    ASSERT_TRUE(jet::Database::Open(runDir_ / std::filesystem::path(u8"数据库.mdb"), true, &db).ok());
    // A repeated question checks which row wins, an empty answer checks that nothing is sent, and
    // a question with a trailing space checks exact matching.
    const std::pair<std::string, std::string> rows[] = {
        {"价格", "九块九"}, {"价格", "第二行"}, {"Hello", "hi"}, {"空", ""}, {"群规 ", "有空格"}};
    for (const auto& [q, a] : rows) {
      ASSERT_TRUE(db->Append(u"智能回复", {jet::Value::Text(LocalToUtf16(q)),
                                            jet::Value::Text(LocalToUtf16(a))})
                      .ok());
    }
    // Releases the direct handle before OpenStore opens the file again.
    db.reset();
    OpenStore();
  }
};

TEST_F(SmartReplyTest, AnswersTheExactQuestionAfterTheLastMention) {
  struct Case {
    std::string text;
    std::string answer;
  } cases[] = {
      {"@小助手?价格", "九块九"},         // the first of two rows wins
      {"@小助手?价格 ", ""},              // a trailing space is part of the question
      {"@小助手?hello", ""},              // letter case counts
      {"@小助手?Hello", "hi"},
      {"@小助手?群规 ", "有空格"},
      {"@小助手?早 @小助手?价格", "九块九"},  // only what follows the second mention
      {"@小助手?空", ""},                 // an empty answer sends nothing
      {"价格", ""},                       // no mention: no question
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Calls and records are cleared for each case, so every expectation sees only what that one
    // text caused.
    service_.ClearCalls();
    view_.ClearRecords();
    SmartReply(Env(), Msg(Said("@a", c.text)));
    if (c.answer.empty()) {
      EXPECT_TRUE(service_.Calls().empty());
      EXPECT_TRUE(view_.LogTexts().empty());
    } else {
      EXPECT_EQ(service_.Calls(), Strings{"text|@@g|" + c.answer});
      EXPECT_EQ(view_.LogTexts(), Strings{"智能回复成功\r\n"});
      // A successful reply shows a balloon of kind 1. A failed send shows kind 2, as the block
      // below checks.
      EXPECT_EQ(view_.Balloons(), (std::vector<Balloon>{{"智能回复", "智能回复成功", 1}}));
    }
  }
  // A send result of 0 makes the service report a failed send.
  service_.sendResult = 0;
  view_.ClearRecords();
  SmartReply(Env(), Msg(Said("@a", "@小助手?价格")));
  EXPECT_EQ(view_.LogTexts(), Strings{"智能回复失败\r\n"});
  EXPECT_EQ(view_.Balloons(), (std::vector<Balloon>{{"智能回复", "智能回复失败", 2}}));
}

}  // namespace
}  // namespace qunbot::testing
