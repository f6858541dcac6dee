// sync_soak: the robot against the simulator for N minutes while the sync fails in turn, and
// what became of every message.
//
//   sync_soak [--minutes N] [--timeout-ms MS] [--fault-every-s S] [--inject-every-ms MS]
//
// The real message loop (with its waits) runs over a real client logged in over loopback HTTPS,
// a real store in a fresh run folder and the robot's model with a test view. Messages of four kinds (join
// notice, advert, invitation query, friend request; tests/robot/sync_ledger.h) are injected at
// random intervals (uniform up to twice --inject-every-ms, default 1500). Every --fault-every-s
// seconds (default 20) the next step of a cycle hits the sync: a reply delayed 5 s past the
// client's time-out (--timeout-ms, default the client's own 30000), a dropped connection, a
// truncated reply, a malformed reply, an error Ret, a reply without a sync key, the client's key
// set back to an older one, and a new init (both deliver messages again). After N minutes
// (default 15) the faults stop, the robot catches up, and the program prints
//   injected / handled / lost / handled twice
// with the faults and deliveries behind them. Exit status 0 when nothing was lost or handled
// twice, 1 otherwise, 2 for a usage error or a failed start. Run by hand; never part of ctest.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "net/text_helpers.h"
#include "robot/session/message_loop.h"
#include "robot/robot.h"
#include "robot/session/webwx_chat_service.h"
#include "sim/chat_sim.h"
#include "storage/invitation_store.h"
#include "tests/robot/test_view.h"
#include "tests/robot/sim_login.h"
#include "tests/robot/sync_ledger.h"
#include "webwx/webwx_client.h"

namespace qunbot {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct SoakSettings {
  double minutes = 15;
  int timeoutMs = 30000;
  int faultEverySeconds = 20;
  int injectEveryMs = 1500;
};

bool ParseArguments(int argc, char** argv, SoakSettings& settings) {
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (i + 1 >= argc) return false;
    char* end = nullptr;
    const double value = std::strtod(argv[++i], &end);
    if (*end != '\0' || value <= 0) return false;
    if (name == "--minutes") {
      settings.minutes = value;
    } else if (name == "--timeout-ms") {
      settings.timeoutMs = static_cast<int>(value);
    } else if (name == "--fault-every-s") {
      settings.faultEverySeconds = static_cast<int>(value);
    } else if (name == "--inject-every-ms") {
      settings.injectEveryMs = static_cast<int>(value);
    } else {
      return false;
    }
  }
  return true;
}

// The cycle of things that go wrong with the sync, one step at a time.
class FaultCycle {
 public:
  FaultCycle(sim::ChatSim& sim, WebWxClient& client, int timeoutMs) : sim_(sim), client_(client), timeoutMs_(timeoutMs) {}

  void Next() {
    static const char* const kNames[] = {"delay past the time-out", "drop", "truncated", "malformed",
                                         "error Ret", "no sync key", "old key", "new init"};
    const int step = steps_++ % 8;
    ++counts_[kNames[step]];
    const auto fault = [&](sim::FaultKind kind, int ret, int delayMs) {
      sim_.AddFault({kind, "webwxsync", "", ret, delayMs, 1});
    };
    if (step == 0) oldKey_ = client_.Session().SyncKeyText;
    switch (step) {
      case 0: fault(sim::FaultKind::kDelay, 1, timeoutMs_ + 5000); break;
      case 1: fault(sim::FaultKind::kDrop, 1, 0); break;
      case 2: fault(sim::FaultKind::kTruncatedJson, 1, 0); break;
      case 3: fault(sim::FaultKind::kMalformedJson, 1, 0); break;
      case 4: fault(sim::FaultKind::kErrorRet, 1100, 0); break;
      case 5: fault(sim::FaultKind::kErrorRet, 0, 0); break;
      case 6: {
        WebWxSession session = client_.Session();
        session.SyncKeyText = oldKey_;
        client_.SetSession(session);
        break;
      }
      case 7: {
        std::string nick, signature, user;
        client_.InitSession(nick, signature, user);
        break;
      }
    }
  }
  const std::map<std::string, int>& Counts() const { return counts_; }

 private:
  sim::ChatSim& sim_;
  WebWxClient& client_;
  const int timeoutMs_;
  int steps_ = 0;
  std::string oldKey_;  // the key at the start of the cycle, for its "old key" step
  std::map<std::string, int> counts_;
};

int Run(const SoakSettings& settings) {
  sim::ChatSim sim;
  if (!sim.Start()) {
    std::fprintf(stderr, "sync_soak: the simulator did not start\n");
    return 2;
  }
  sim.SetAccount(LocalToUtf8("小助手"), "@robotself");
  sim::ContactSeed seed;
  seed.nickName = LocalToUtf8("测试群");
  seed.members.push_back({"@robotself", LocalToUtf8("小助手"), "", 0});
  seed.members.push_back({"@boss", LocalToUtf8("老板"), "", 0});
  const std::string group = sim.AddGroup(seed);

  std::random_device random;
  const fs::path runDir = fs::temp_directory_path() / ("qunbot-soak-" + std::to_string(random()));
  fs::create_directories(runDir / fs::path(u8"图片"));
  std::string nick, ownUser, error;
  std::unique_ptr<WebWxClient> client = testing::LoggedInClient(sim, runDir, nick, ownUser, error);
  if (!client) {
    std::fprintf(stderr, "sync_soak: %s\n", error.c_str());
    return 2;
  }
  client->SetSyncTimeoutMs(settings.timeoutMs);
  InvitationStore store;
  store.OpenInvitationStore(runDir);
  Robot robot({.client = client.get(), .store = &store, .runDir = runDir});
  RobotContext& context = robot.Context();
  context.model.SetOwnNames(nick, ownUser);
  testing::TestView window(context.model);
  window.AddGroup("测试群", group, true);
  testing::SyncLedger::PrepareView(window);
  testing::SyncLedger ledger(sim, group, "老板");
  FaultCycle faults(sim, *client, settings.timeoutMs);

  std::printf("sync_soak: %.1f minutes, sync time-out %d ms, a fault every %d s, a message every ~%d ms\n",
              settings.minutes, settings.timeoutMs, settings.faultEverySeconds, settings.injectEveryMs);
  std::fflush(stdout);
  robot.StartLoop();
  const auto start = Clock::now();
  const auto end = start + std::chrono::milliseconds(static_cast<long long>(settings.minutes * 60000));
  auto nextFault = start + std::chrono::seconds(settings.faultEverySeconds);
  auto nextReport = start + std::chrono::minutes(1);
  std::mt19937 rng(random());
  std::uniform_int_distribution<int> gap(0, 2 * settings.injectEveryMs);
  while (Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(gap(rng)));
    ledger.InjectNext();
    if (Clock::now() >= nextFault) {
      faults.Next();
      nextFault += std::chrono::seconds(settings.faultEverySeconds);
    }
    if (Clock::now() >= nextReport) {
      const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(Clock::now() - start).count();
      const sim::SyncCursor cursor = sim.Cursor();
      std::printf("  %lld min: %d injected, %lld awaiting acknowledgement\n", static_cast<long long>(minutes),
                  ledger.Injected(), cursor.head - cursor.acknowledged);
      std::fflush(stdout);
      nextReport += std::chrono::minutes(1);
    }
  }

  // Catch up: no more faults; wait until every message was delivered and acknowledged, and the
  // delayed replies still sleeping in the simulator have been answered.
  sim.ClearFaults();
  const auto drainEnd = Clock::now() + std::chrono::seconds(120 + settings.timeoutMs / 1000);
  auto caughtUp = [&] {
    const sim::SyncCursor cursor = sim.Cursor();
    return cursor.acknowledged == cursor.head && ledger.Count(store, window).lost == 0;
  };
  while (Clock::now() < drainEnd && !caughtUp()) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(settings.timeoutMs + 6000));
  robot.StopLoop();

  const testing::SyncLedger::Tally tally = ledger.Count(store, window);
  const std::vector<std::string> delivered = sim.DeliveredMsgIds();
  const std::set<std::string> distinct(delivered.begin(), delivered.end());
  int syncs = 0;
  for (const sim::RecordedRequest& r : sim.Requests()) syncs += r.url.find("webwxsync") != std::string::npos;
  const double minutes = std::chrono::duration<double>(Clock::now() - start).count() / 60;

  std::printf("\n%s\n\n", tally.Summary().c_str());
  std::printf("ran %.1f minutes (%.1f of them with faults); %d syncs\n", minutes, settings.minutes, syncs);
  std::printf("faults:");
  for (const auto& [name, count] : faults.Counts()) std::printf(" %s %d;", name.c_str(), count);
  std::printf("\nsync answers carried messages %zu times: %zu distinct, %zu again (in replies the client could not "
              "read, and after an old key or a new init); the robot remembers %zu ids\n",
              delivered.size(), distinct.size(), delivered.size() - distinct.size(), context.handledMessages.Size());
  for (size_t i = 0; i < tally.problems.size() && i < 20; ++i) std::printf("  %s\n", tally.problems[i].c_str());

  store.CloseInvitationStore();
  sim.Stop();
  std::error_code ignored;
  fs::remove_all(runDir, ignored);
  return tally.lost == 0 && tally.twice == 0 ? 0 : 1;
}

}  // namespace
}  // namespace qunbot

int main(int argc, char** argv) {
  qunbot::SoakSettings settings;
  if (!qunbot::ParseArguments(argc, argv, settings)) {
    std::fprintf(stderr,
                 "usage: sync_soak [--minutes N] [--timeout-ms MS] [--fault-every-s S] [--inject-every-ms MS]\n");
    return 2;
  }
  return qunbot::Run(settings);
}
