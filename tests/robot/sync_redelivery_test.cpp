// Failed syncs and messages delivered again, end to end: the real client over HTTPS against the
// simulator's sync cursor and fault knobs, the real store, the robot's rules.
#include "net/text_helpers.h"
#include "tests/robot/sim_robot.h"
#include "tests/robot/sync_ledger.h"

namespace qunbot::testing {
namespace {

class SyncRedeliveryTest : public SimRobotTest {
 protected:
  void SetUp() override {
    SimRobotTest::SetUp();
    SyncLedger::PrepareView(view_);
    ledger_ = std::make_unique<SyncLedger>(*sim_, group_, "老板");
    client_->SetSyncTimeoutMs(1000);
  }
  void InjectOneOfEachKind() {
    for (int i = 0; i < 4; ++i) ledger_->InjectNext();
  }
  void ExpectEachHandledOnce(const std::string& when) {
    const SyncLedger::Tally tally = ledger_->Count(store_, view_);
    EXPECT_EQ(tally.once, ledger_->Injected()) << when << ": " << tally.Summary();
    for (const std::string& problem : tally.problems) ADD_FAILURE() << when << ": " << problem;
  }
  int CountTexts(const std::string& text) {
    int n = 0;
    for (const sim::SentText& sent : sim_->SentTexts()) n += Utf8ToLocal(sent.text) == text;
    return n;
  }
  std::unique_ptr<SyncLedger> ledger_;
};

TEST_F(SyncRedeliveryTest, EveryMessageIsHandledOnceThroughEachFailedSync) {
  sim::Fault late{sim::FaultKind::kDelay, "webwxsync", "", 1, 3000, 1};  // past the time-out
  const struct Case {
    const char* name;
    sim::Fault fault;
  } cases[] = {
      {"delay past the time-out", late},
      {"drop", {sim::FaultKind::kDrop, "webwxsync", "", 1, 0, 1}},
      {"truncated", {sim::FaultKind::kTruncatedJson, "webwxsync", "", 1, 0, 1}},
      {"malformed", {sim::FaultKind::kMalformedJson, "webwxsync", "", 1, 0, 1}},
      {"error Ret", {sim::FaultKind::kErrorRet, "webwxsync", "", 1100, 0, 1}},
  };
  for (const Case& c : cases) {
    InjectOneOfEachKind();
    sim_->AddFault(c.fault);
    EXPECT_EQ(HandlePending(), 0) << c.name;  // the failed sync brings nothing …
    EXPECT_EQ(HandlePending(), 4) << c.name;  // … and the next one brings all four
    ExpectEachHandledOnce(c.name);
  }
  EXPECT_EQ(InvitationRows().size(), std::size(cases));
  EXPECT_EQ(sim_->RemovedMembers().size(), std::size(cases));
  EXPECT_EQ(sim_->AcceptedFriends().size(), std::size(cases));
  EXPECT_EQ(CountTexts("发广告的因违规被移除群聊"), static_cast<int>(std::size(cases)));
}

TEST_F(SyncRedeliveryTest, MessagesDeliveredAgainAreSkipped) {
  view_.SetChecked("选择框_新人", true);
  view_.SetControlText("编辑框_新人图片", "欢迎");
  view_.SetControlText("编辑框_新人文字", "欢迎新人");
  ASSERT_TRUE(WriteFileBytes((runDir_ / std::filesystem::path(u8"图片") / std::filesystem::path(u8"欢迎.JPG")).string(),
                             "\xff\xd8\xff\xe0 picture"));
  const std::string oldKey = client_->Session().SyncKeyText;
  InjectOneOfEachKind();
  ASSERT_EQ(HandlePending(), 4);
  ExpectEachHandledOnce("first delivery");

  // The same four again, each time beside one new message: after an old key sent on purpose, and
  // after a new init, which resumes from what the last key sent acknowledged (the old one).
  const struct Case {
    const char* name;
    std::function<void()> rewind;
    int delivered;
  } cases[] = {
      {"an old key",
       [&] {
         WebWxSession session = client_->Session();
         session.SyncKeyText = oldKey;
         client_->SetSession(session);
       },
       4 + 1},
      {"a new init",
       [&] {
         std::string nick, signature, user;
         client_->InitSession(nick, signature, user);
       },
       4 + 1 + 1},
  };
  for (const Case& c : cases) {
    c.rewind();
    ledger_->InjectNext();
    EXPECT_EQ(HandlePending(), c.delivered) << c.name;
    ExpectEachHandledOnce(c.name);
  }
  EXPECT_EQ(sim_->DeliveredMsgIds().size(), 4u + 5 + 6);
  // Two joins: two rows, two welcomes; two adverts: two notices.
  EXPECT_EQ(InvitationRows().size(), 2u);
  EXPECT_EQ(sim_->SentImages().size(), 2u);
  EXPECT_EQ(CountTexts("欢迎新人"), 2);
  EXPECT_EQ(CountTexts("发广告的因违规被移除群聊"), 2);
  EXPECT_EQ(context_.handledMessages.Size(), 6u);
}

}  // namespace
}  // namespace qunbot::testing
