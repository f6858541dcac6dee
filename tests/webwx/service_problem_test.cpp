// Why an operation gave its neutral value: the host and the transport's reason, the service's code and
// message, a reply cut short, a session the service no longer accepts.
#include <gtest/gtest.h>

#include "tests/webwx/sim_fixture.h"

namespace qunbot {
namespace {

using ServiceProblemTest = SimTest;
using Kind = ServiceProblem::Kind;

TEST_F(ServiceProblemTest, LoginSteps) {
  ServiceProblem problem;
  // Each step takes an optional ServiceProblem, which reports ok() after a success.
  ASSERT_FALSE(client_->GetLoginQrCode(&problem).empty());
  EXPECT_TRUE(problem.ok());

  const struct {
    sim::FaultKind fault;
    int code;
    Kind kind;
    int problemCode;
  } polls[] = {
      {sim::FaultKind::kErrorRet, 400, Kind::kRefused, 400},  // the code is no longer valid
      {sim::FaultKind::kErrorRet, 0, Kind::kMalformed, 0},
      {sim::FaultKind::kDrop, 0, Kind::kUnreachable, 0},
  };
  // Poll faults that WaitForScan alone reports only as 0 are told apart here. Code 400 is a
  // refusal carrying 400, code 0 is a malformed reply, and a dropped connection is unreachable,
  // each naming the login host.
  for (const auto& p : polls) {
    sim_->AddFault(FaultOn(p.fault, "/mmwebwx-bin/login", p.code));
    std::string avatar;
    ServiceProblem poll;
    EXPECT_EQ(client_->WaitForScan(avatar, &poll), 0);
    EXPECT_EQ(poll.kind, p.kind) << p.code;
    EXPECT_EQ(poll.code, p.problemCode);
    EXPECT_EQ(poll.host, Host("login.wx.localhost"));
  }
  std::string avatar;
  ServiceProblem waiting;
  EXPECT_EQ(client_->WaitForScan(avatar, &waiting), 0);  // 408: nothing yet, no problem
  EXPECT_TRUE(waiting.ok());

  // A refusal carries the service's code and message; a page cut short is no grant.
  sim_->ScanQrCode();
  sim_->ConfirmLogin();
  ASSERT_TRUE(PollUntil(2));
  // Code 1203 comes back as a refusal with that code and the service's message, held in local text
  // and compared after conversion to UTF-8.
  sim_->RefuseLogin(1203);
  ServiceProblem refused;
  EXPECT_FALSE(client_->CompleteLogin(&refused));
  EXPECT_EQ(refused.kind, Kind::kRefused);
  EXPECT_EQ(refused.code, 1203);
  EXPECT_EQ(LocalToUtf8(refused.detail), U8(u8"为了你的帐号安全，此微信号不能登录网页微信。"));

  client_->GetLoginQrCode();
  sim_->ScanQrCode();
  sim_->ConfirmLogin();
  ASSERT_TRUE(PollUntil(2));
  // A login page cut short counts as malformed and names the web host. With no earlier login, skey
  // and pass_ticket stay empty rather than being filled from a partial page.
  sim_->AddFault(FaultOn(sim::FaultKind::kTruncatedJson, "webwxnewloginpage"));
  ServiceProblem cut;
  EXPECT_FALSE(client_->CompleteLogin(&cut));
  EXPECT_EQ(cut.kind, Kind::kMalformed);
  EXPECT_EQ(cut.host, Host("wx.localhost"));
  EXPECT_TRUE(client_->Session().skey.empty());
  EXPECT_TRUE(client_->Session().pass_ticket.empty());
}

TEST_F(ServiceProblemTest, AServiceThatDoesNotAnswerIsNamedWithTheTransportsReason) {
  const std::string loginHost = Host("login.wx.localhost");
  sim_->Stop();
  ServiceProblem problem;
  // With the simulator stopped, the code is empty, the kind is unreachable and the detail holds
  // the transport's text. The host expected is the login host, not the web host whose page is
  // fetched first.
  EXPECT_TRUE(client_->GetLoginQrCode(&problem).empty());
  EXPECT_EQ(problem.kind, Kind::kUnreachable);
  EXPECT_EQ(problem.host, loginHost);
  EXPECT_FALSE(problem.detail.empty());
}

TEST_F(ServiceProblemTest, SyncAndRemoval) {
  std::vector<SyncMessage> messages;
  const struct {
    const char* what;
    sim::FaultKind fault;
    int ret;
    Kind kind;
  } syncs[] = {
      {"error Ret", sim::FaultKind::kErrorRet, 1, Kind::kRefused},
      {"dropped", sim::FaultKind::kDrop, 0, Kind::kUnreachable},
      {"malformed", sim::FaultKind::kMalformedJson, 0, Kind::kMalformed},
      {"cut short", sim::FaultKind::kTruncatedJson, 0, Kind::kMalformed},
  };
  // Sync still returns 1 under each fault; only the problem tells an error Ret, a dropped, a
  // malformed and a cut-short reply apart, all naming the web host.
  for (const auto& s : syncs) {
    LogIn();  // a fresh sync key each time
    sim_->AddFault(FaultOn(s.fault, "webwxsync", s.ret));
    ServiceProblem problem;
    EXPECT_EQ(client_->Sync(messages, &problem), 1);
    EXPECT_EQ(problem.kind, s.kind) << s.what;
    EXPECT_EQ(problem.host, Host("wx.localhost")) << s.what;
  }
  ServiceProblem fine;
  client_->Sync(messages, &fine);
  EXPECT_TRUE(fine.ok());

  ServiceProblem stranger;
  // Removing someone who is not in the group gives 0 and a refusal with a nonzero code.
  EXPECT_EQ(client_->RemoveGroupMember(scenario_.groups[0], scenario_.stranger, &stranger), 0);
  EXPECT_EQ(stranger.kind, Kind::kRefused);
  EXPECT_NE(stranger.code, 0);

  sim_->ExpireSession();
  ServiceProblem expired;
  client_->Sync(messages, &expired);
  // An expired session is its own kind with code 1101, kept apart from a plain refusal.
  EXPECT_EQ(expired.kind, Kind::kSessionRefused);
  EXPECT_EQ(expired.code, 1101);
}

}  // namespace
}  // namespace qunbot
