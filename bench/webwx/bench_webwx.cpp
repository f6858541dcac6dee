// The web client against the simulator over HTTPS (loopback), in one run:
//   - LoadContacts of a 5,001-contact reply: the whole call, its bare exchange (the same request on
//     a kept connection, nothing read), and its non-network part alone (ReadContacts on the body);
//   - GetGroupMembers of a 500-member group, 10 calls in a row: on the client's kept connection,
//     and with a new connection and TLS handshake for every call (a fresh copy of the client each
//     time, as every call was before connections were kept);
//   - InitSession with 203 groups of 50 members: time and the heap peak of the calling thread
//     (C++ allocations counted by this program's operator new; OpenSSL's malloc is
//     not counted, nor the simulator's threads).
// Run by hand: build/bin/bench_webwx (never part of ctest).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/net/heap_counter.h"
#include "net/http_session.h"
#include "net/text_helpers.h"
#include "sim/chat_sim.h"
#include "webwx/reply_readers.h"
#include "webwx/webwx_client.h"

namespace qunbot {
namespace {

constexpr int kContacts = 5000;
constexpr int kMembers = 500;
constexpr int kInitGroups = 203;
constexpr int kInitGroupMembers = 50;

struct World {
  std::unique_ptr<sim::ChatSim> sim;
  std::unique_ptr<WebWxClient> client;
  std::string group;
};

std::unique_ptr<WebWxClient> LoggedInClient(sim::ChatSim& sim) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("webwx_bench_" + std::to_string(getpid()) + ".ini");
  sim.WriteServiceFile(file);
  ServiceConfig service = DefaultServiceConfig();
  std::string error;
  if (!LoadServiceConfig(file.string(), &service, &error)) std::abort();
  std::filesystem::remove(file);
  auto client = std::make_unique<WebWxClient>(service);
  client->GetLoginQrCode();
  sim.ScanQrCode();
  sim.ConfirmLogin();
  std::string picture;
  for (int i = 0; i < 20 && client->WaitForScan(picture) != 2; ++i) {
  }
  if (!client->CompleteLogin()) std::abort();
  return client;
}

std::unique_ptr<sim::ChatSim> StartedSim() {
  sim::Options options;
  options.recordRequests = false;
  auto sim = std::make_unique<sim::ChatSim>(options);
  if (!sim->Start()) std::abort();
  return sim;
}

// 5,000 friends and one group of 500.
World& ContactsWorld() {
  static World* world = [] {
    auto* w = new World;
    w->sim = StartedSim();
    for (int i = 0; i < kContacts; ++i) {
      sim::ContactSeed friend_seed;
      friend_seed.nickName = FromU8(i % 5 ? u8"好友" : u8"친구") + std::to_string(i) +
                             FromU8(u8"<span class=\"emoji emoji1f639\"></span>");
      friend_seed.province = FromU8(u8"广东");
      friend_seed.city = FromU8(u8"深圳");
      friend_seed.signature = "signature of friend " + std::to_string(i);
      w->sim->AddFriend(friend_seed);
    }
    sim::ContactSeed group;
    group.nickName = FromU8(u8"大群");
    for (int i = 0; i < kMembers; ++i) {
      group.members.push_back({"", FromU8(u8"成员") + std::to_string(i), i % 3 ? "" : "shown" + std::to_string(i),
                               static_cast<std::uint64_t>(i) * 4097});
    }
    w->group = w->sim->AddGroup(group);
    w->client = LoggedInClient(*w->sim);
    std::string nick, signature, user;
    w->client->InitSession(nick, signature, user);
    return w;
  }();
  return *world;
}

// 203 groups of 50 members, nothing else.
World& InitWorld() {
  static World* world = [] {
    auto* w = new World;
    w->sim = StartedSim();
    for (int g = 0; g < kInitGroups; ++g) {
      sim::ContactSeed group;
      group.nickName = FromU8(u8"群") + std::to_string(g);
      for (int m = 0; m < kInitGroupMembers; ++m) {
        group.members.push_back({"", FromU8(u8"群友") + std::to_string(g * 100 + m), "", 0});
      }
      w->sim->AddGroup(group);
    }
    w->client = LoggedInClient(*w->sim);
    return w;
  }();
  return *world;
}

std::string ContactsUrl(const WebWxSession& s) {
  return "https://" + s.WebHost +
         "/cgi-bin/mmwebwx-bin/webwxgetcontact?pass_ticket=" + s.pass_ticket +
         "&r=" + TimestampText() + "&seq=0&skey=" + s.skey;
}

void BM_LoadContacts(benchmark::State& state) {
  World& w = ContactsWorld();
  std::vector<Contact> contacts;
  for (auto _ : state) {
    w.client->LoadContacts(contacts);
    if (contacts.size() <= kContacts) state.SkipWithError("short contact list");
  }
  state.counters["contacts"] = static_cast<double>(contacts.size());
}
BENCHMARK(BM_LoadContacts)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same request on a kept connection of its own, the reply received and nothing read.
void BM_LoadContacts_ExchangeOnly(benchmark::State& state) {
  World& w = ContactsWorld();
  const WebWxSession s = w.client->Session();
  auto connections = std::make_shared<HttpConnections>();
  size_t bytes = 0;
  for (auto _ : state) {
    HttpSession http;
    http.SetCaFile(w.client->Service().CaFile);
    http.UseConnections(connections);
    http.Open("GET", ContactsUrl(s));
    http.SetHeadersWithDefaults("");
    http.SetCookie(s.CookieJar);
    http.Send();
    bytes = http.ResponseBody().size();
  }
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_LoadContacts_ExchangeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The non-network part of LoadContacts: the reply body to the records.
void BM_LoadContacts_ReadOnly(benchmark::State& state) {
  World& w = ContactsWorld();
  const WebWxSession s = w.client->Session();
  HttpSession http;
  http.SetCaFile(w.client->Service().CaFile);
  http.Open("GET", ContactsUrl(s));
  http.SetHeadersWithDefaults("");
  http.SetCookie(s.CookieJar);
  http.Send();
  const std::string& body = http.ResponseBody();
  size_t contacts = 0;
  for (auto _ : state) contacts = ReadContacts(body).size();
  state.counters["contacts"] = static_cast<double>(contacts);
}
BENCHMARK(BM_LoadContacts_ReadOnly)->Unit(benchmark::kMillisecond);

void GroupMembersTenTimes(benchmark::State& state, bool newClientEachCall) {
  World& w = ContactsWorld();
  size_t members = 0;
  for (auto _ : state) {
    for (int call = 0; call < 10; ++call) {
      GroupInfo info;
      if (newClientEachCall) {
        WebWxClient fresh(*w.client);  // same session, a cache of connections of its own
        fresh.GetGroupMembers(w.group, info);
      } else {
        w.client->GetGroupMembers(w.group, info);
      }
      members = info.Members.size();
      if (members != kMembers) state.SkipWithError("short member list");
    }
  }
  state.counters["members"] = static_cast<double>(members);
}
void BM_GetGroupMembers10_KeptConnection(benchmark::State& state) {
  GroupMembersTenTimes(state, false);
}
void BM_GetGroupMembers10_NewTlsEachCall(benchmark::State& state) {
  GroupMembersTenTimes(state, true);
}
BENCHMARK(BM_GetGroupMembers10_KeptConnection)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GetGroupMembers10_NewTlsEachCall)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InitSession203Groups(benchmark::State& state) {
  World& w = InitWorld();
  double peakMb = 0;
  for (auto _ : state) {
    std::string nick, signature, user;
    {
      bench::HeapCounting counting;
      w.client->InitSession(nick, signature, user);
      peakMb = static_cast<double>(counting.PeakBytes()) / 1e6;
    }
    if (user.empty()) state.SkipWithError("init failed");
  }
  state.counters["heap_peak_MB"] = peakMb;
}
BENCHMARK(BM_InitSession203Groups)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qunbot

BENCHMARK_MAIN();
