// One client, several threads: operations run one at a time, and the sync check never waits.
#include <gtest/gtest.h>

#include <thread>

#include "tests/webwx/sim_fixture.h"

namespace qunbot {
namespace {

using ConcurrencyTest = SimTest;

TEST_F(ConcurrencyTest, OperationsDoNotInterleaveAndTheSyncCheckSkipsABusyClient) {
  LogIn();
  sim::Fault slow = FaultOn(sim::FaultKind::kDelay, "webwxsync");
  slow.delayMs = 2000;
  sim_->AddFault(slow);

  std::vector<SyncMessage> first_messages, second_messages;
  std::thread first([&] { client_->Sync(first_messages); });
  while (RequestsTo("webwxsync").empty()) std::this_thread::yield();

  // The first sync holds the client: the check is dropped, a second sync waits its turn.
  client_->SyncCheck();
  client_->WaitForSyncCheck();
  std::thread second([&] { client_->Sync(second_messages); });
  first.join();
  second.join();
  EXPECT_TRUE(RequestsTo("synccheck").empty());

  std::vector<sim::RecordedRequest> syncs = RequestsTo("webwxsync");
  ASSERT_EQ(syncs.size(), 2u);
  auto key_of = [](const std::string& body) {
    size_t start = body.find("\"SyncKey\":");
    return body.substr(start, body.find(",\"rr\":") - start);
  };
  // The second request carries the key that the first one's reply handed out.
  EXPECT_NE(key_of(syncs[0].body), key_of(syncs[1].body));
}

}  // namespace
}  // namespace qunbot
