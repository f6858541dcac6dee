// Calls to the same host go out on one kept connection; a connection that dies under a call fails
// that call without sending it again, and the next call resumes the TLS session on a new one.
// (That the requests' bytes are unchanged is what every exact-request test of this folder checks,
// with connections reused as they are here.)
#include <gtest/gtest.h>

#include <set>

#include "tests/webwx/sim_fixture.h"

namespace qunbot {
namespace {

using ConnectionReuseTest = SimTest;

TEST_F(ConnectionReuseTest, OneConnectionPerHostForAWholeSession) {
  LogIn();
  const std::string group = scenario_.groups.at(0);
  std::vector<Contact> contacts;
  client_->LoadContacts(contacts);
  for (int i = 0; i < 10; ++i) {
    GroupInfo info;
    client_->GetGroupMembers(group, info);
    ASSERT_FALSE(info.Members.empty());
  }
  std::vector<SyncMessage> messages;
  client_->Sync(messages);

  const std::vector<sim::RecordedRequest> requests = sim_->Requests();
  ASSERT_EQ(requests.size(), 12u);
  std::set<int> connections;
  for (const sim::RecordedRequest& request : requests) {
    EXPECT_EQ(request.connectedHost, Host("wx.localhost")) << request.url;
    connections.insert(request.connection);
  }
  EXPECT_EQ(connections.size(), 1u);  // the one the login's init call opened
}

TEST_F(ConnectionReuseTest, ADroppedConnectionFailsTheCallOnceAndTheNextResumesTls) {
  sim::ContactSeed seed;
  seed.nickName = "group";
  seed.members = {{"@m1", "one", "", 0}};
  const std::string group = sim_->AddGroup(seed);
  LogIn();
  GroupInfo info;
  client_->GetGroupMembers(group, info);  // on the kept connection
  ASSERT_EQ(info.Members.size(), 1u);

  sim_->ClearRecords();
  sim_->AddFault(FaultOn(sim::FaultKind::kDrop, "webwxbatchgetcontact"));
  GroupInfo dropped;
  client_->GetGroupMembers(group, dropped);
  EXPECT_TRUE(dropped.Members.empty());
  const std::vector<sim::RecordedRequest> once = RequestsTo("webwxbatchgetcontact");
  ASSERT_EQ(once.size(), 1u);  // not sent again on a new connection

  GroupInfo again;
  client_->GetGroupMembers(group, again);
  EXPECT_EQ(again.Members.size(), 1u);
  const std::vector<sim::RecordedRequest> both = RequestsTo("webwxbatchgetcontact");
  ASSERT_EQ(both.size(), 2u);
  EXPECT_NE(both[1].connection, both[0].connection);
  EXPECT_TRUE(both[1].tlsResumed);

  // The call says why: the same words as a new connection closed without a reply.
  sim_->AddFault(FaultOn(sim::FaultKind::kDrop, "webwxsync"));
  std::vector<SyncMessage> messages;
  ServiceProblem problem;
  client_->Sync(messages, &problem);
  EXPECT_EQ(problem.kind, ServiceProblem::Kind::kUnreachable);
  EXPECT_EQ(problem.detail.rfind("Empty reply from server", 0), 0u) << problem.detail;
  EXPECT_EQ(RequestsTo("webwxsync").size(), 1u);
}

}  // namespace
}  // namespace qunbot
