// LoadContacts of a 5,000-contact reply and GetGroupMembers of a 500-member group against the
// simulator over HTTPS. Each operation is measured whole and as its bare exchange (the same request
// sent and the reply body received, nothing converted or parsed): the ratio is the network share.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "net/http_session.h"
#include "net/json_doc.h"
#include "net/text_helpers.h"
#include "sim/chat_sim.h"
#include "webwx/webwx_client.h"

namespace qunbot {
namespace {

constexpr int kContacts = 5000;
constexpr int kMembers = 500;

struct World {
  std::unique_ptr<sim::ChatSim> sim;
  std::unique_ptr<WebWxClient> client;
  std::string group;
};

World& TheWorld() {
  static World* world = [] {
    auto* w = new World;
    sim::Options options;
    options.recordRequests = false;
    w->sim = std::make_unique<sim::ChatSim>(options);
    if (!w->sim->Start()) std::abort();
    for (int i = 0; i < kContacts; ++i) {
      sim::ContactSeed friend_seed;
      friend_seed.nickName = FromU8(u8"好友") + std::to_string(i) + FromU8(u8"<span class=\"emoji emoji1f639\"></span>");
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

    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("webwx_bench_" + std::to_string(getpid()) + ".ini");
    w->sim->WriteServiceFile(file);
    ServiceConfig service = DefaultServiceConfig();
    std::string error;
    if (!LoadServiceConfig(file.string(), &service, &error)) std::abort();
    std::filesystem::remove(file);
    w->client = std::make_unique<WebWxClient>(service);
    w->client->GetLoginQrCode();
    w->sim->ScanQrCode();
    w->sim->ConfirmLogin();
    std::string picture;
    for (int i = 0; i < 20 && w->client->WaitForScan(picture) != 2; ++i) {
    }
    if (!w->client->CompleteLogin()) std::abort();
    std::string nick, signature, user;
    w->client->InitSession(nick, signature, user);
    return w;
  }();
  return *world;
}

// The bare exchange of one operation: same method, URL, headers, cookie and body.
std::string BareExchange(const ServiceConfig& service, const WebWxSession& s, const std::string& method,
                         const std::string& url, const std::string& body) {
  HttpSession http;
  http.SetCaFile(service.CaFile);
  http.Open(method, url);
  http.SetHeadersWithDefaults("");
  http.SetCookie(s.CookieJar);
  http.Send(body);
  return http.ResponseBody();
}

void BM_LoadContacts(benchmark::State& state) {
  World& w = TheWorld();
  std::vector<Contact> contacts;
  for (auto _ : state) {
    w.client->LoadContacts(contacts);
    if (contacts.size() < kContacts) state.SkipWithError("short contact list");
  }
  state.counters["contacts"] = static_cast<double>(contacts.size());
}

void BM_LoadContacts_ExchangeOnly(benchmark::State& state) {
  World& w = TheWorld();
  const WebWxSession s = w.client->Session();
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = BareExchange(w.client->Service(), s, "GET",
                         "https://" + s.WebHost + "/cgi-bin/mmwebwx-bin/webwxgetcontact?pass_ticket=" +
                             s.pass_ticket + "&r=" + TimestampText() + "&seq=0&skey=" + s.skey,
                         "")
                .size();
  }
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}

void BM_GetGroupMembers(benchmark::State& state) {
  World& w = TheWorld();
  size_t members = 0;
  for (auto _ : state) {
    GroupInfo info;
    w.client->GetGroupMembers(w.group, info);
    members = info.Members.size();
    if (members != kMembers) state.SkipWithError("short member list");
  }
  state.counters["members"] = static_cast<double>(members);
}

void BM_GetGroupMembers_ExchangeOnly(benchmark::State& state) {
  World& w = TheWorld();
  const WebWxSession s = w.client->Session();
  const std::string body = "{\"BaseRequest\":{\"Uin\":" + s.wxuin + ",\"Sid\":\"" + s.wxsid + "\",\"Skey\":\"" +
                           s.skey + "\",\"DeviceID\":\"e123456789012345\"},\"Count\":1,\"List\":[{\"UserName\":\"" +
                           w.group + "\",\"EncryChatRoomId\":\"\"}]}";
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = BareExchange(w.client->Service(), s, "POST",
                         "https://" + s.WebHost + "/cgi-bin/mmwebwx-bin/webwxbatchgetcontact?type=ex&r=" +
                             TimestampText(),
                         body)
                .size();
  }
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_LoadContacts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadContacts_ExchangeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GetGroupMembers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GetGroupMembers_ExchangeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qunbot

BENCHMARK_MAIN();
