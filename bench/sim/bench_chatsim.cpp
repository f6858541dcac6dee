// Time per simulator answer over HTTPS on loopback, with one kept-alive libcurl connection, and the
// cost of a fresh TLS connection per request (what a client without connection reuse pays).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <memory>
#include <string>

#include "sim/chat_sim.h"

namespace {

using qunbot::sim::ChatSim;

// Returns the text between the first `left` and the next `right` after it, or "" when `left` is
// absent; for example, Between("uuid = \"ab\";", "uuid = \"", "\"") gives "ab".
std::string Between(const std::string& text, const std::string& left, const std::string& right) {
  std::size_t at = text.find(left);
  if (at == std::string::npos) return "";
  at += left.size();
  return text.substr(at, text.find(right, at) - at);
}

// libcurl write callback that appends each chunk of the reply body to the std::string in `target`;
// returning size * count tells libcurl the whole chunk was taken.
size_t Collect(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// libcurl header callback, called once per header line, that gathers cookies into a "Cookie:"
// value; "Set-Cookie: wxuin=1; Path=/" adds "wxuin=1", joined to earlier ones by "; ".
size_t CollectCookie(char* data, size_t size, size_t count, void* target) {
  std::string line(data, size * count);
  if (line.rfind("Set-Cookie: ", 0) == 0) {
    auto* jar = static_cast<std::string*>(target);
    *jar += (jar->empty() ? "" : "; ") + line.substr(12, line.find(';') - 12);
  }
  return size * count;
}

// Simulator options with request recording off, so the timed answers do not include recording each
// request.
qunbot::sim::Options QuietOptions() {
  qunbot::sim::Options options;
  options.recordRequests = false;
  return options;
}

qunbot::sim::ContactSeed Named(const std::string& nickName) {
  qunbot::sim::ContactSeed contact;
  contact.nickName = nickName;
  return contact;
}

// One simulator seeded with 5,000 friends and a 500-member group, logged in once, with the session
// keys and cookies every benchmark request needs.
struct World {
  ChatSim sim{QuietOptions()};
  std::string group, skey, sid, uin, ticket, jar;
  // A single easy handle is reused for every call, so its connection to the simulator is kept
  // alive between requests unless `fresh` is set; the destructor frees it.
  CURL* curl = curl_easy_init();

  std::string Call(const std::string& host, const std::string& path, const std::string& body = "", bool fresh = false) {
    return CallUrl("https://" + sim.HostWithPort(host) + path, body, fresh);
  }
  std::string CallUrl(const std::string& url, const std::string& body = "", bool fresh = false,
                      std::string* cookies = nullptr) {
    std::string out;
    // Clears the options of the previous call (POST fields, header callback) while the handle
    // keeps its open connections.
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, sim.CaFile().c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &out);
    // With `fresh`, libcurl opens a new connection and so pays a new TLS handshake.
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, fresh ? 1L : 0L);
    if (cookies != nullptr) {
      curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectCookie);
      curl_easy_setopt(curl, CURLOPT_HEADERDATA, cookies);
    }
    // The jar is empty during login and holds the login's cookies afterwards.
    if (!jar.empty()) curl_easy_setopt(curl, CURLOPT_COOKIE, jar.c_str());
    // A request without a body is a GET; a non-empty body makes it a POST.
    if (!body.empty()) {
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    // The result code is not checked: a failed request returns whatever body arrived, possibly "".
    curl_easy_perform(curl);
    return out;
  }
  std::string Base() const {
    return "{\"BaseRequest\":{\"Uin\":" + uin + ",\"Sid\":\"" + sid + "\",\"Skey\":\"" + skey + "\",\"DeviceID\":\"e1\"}";
  }

  // The contacts are seeded before Start. The login then takes a uuid from jslogin, confirms it in
  // the simulator, polls login for the redirect URI and reads the session keys and Set-Cookie
  // headers from the redirect's XML reply.
  World() {
    for (int i = 0; i < 5000; ++i) sim.AddFriend(Named("好友" + std::to_string(i) + "<span class=\"emoji emoji1f639\"></span>"));
    qunbot::sim::ContactSeed g = Named("大群");
    for (int i = 0; i < 500; ++i) g.members.push_back({"", "成员" + std::to_string(i), i % 3 ? "" : "群名", 2147584061ULL});
    // Each member's userName is "@" followed by the hash of its nickname.
    for (auto& m : g.members) m.userName = "@" + std::to_string(std::hash<std::string>{}(m.nickName));
    group = sim.AddGroup(g);
    sim.SetAccount("bench", "@self");
    sim.Start();
    std::string uuid = Between(Call("login.wx.localhost", "/jslogin?appid=wx782c26e4c19acffb"), "uuid = \"", "\"");
    sim.ConfirmLogin();
    std::string redirect = Between(Call("login.wx.localhost", "/cgi-bin/mmwebwx-bin/login?uuid=" + uuid), "redirect_uri=\"", "\"");
    std::string cookies;
    std::string xml = CallUrl(redirect, "", false, &cookies);
    skey = Between(xml, "<skey>", "</skey>");
    sid = Between(xml, "<wxsid>", "</wxsid>");
    uin = Between(xml, "<wxuin>", "</wxuin>");
    ticket = Between(xml, "<pass_ticket>", "</pass_ticket>");
    jar = cookies;
  }
  ~World() { curl_easy_cleanup(curl); }
};

// Function-local static: the world is built and logged in on the first benchmark that asks for it,
// then shared by all benchmarks.
World& TheWorld() {
  static World world;
  return world;
}

void GetContact5000(benchmark::State& state) {
  World& w = TheWorld();
  std::size_t bytes = 0;
  // Only the last reply's size is kept for the counter.
  for (auto _ : state) bytes = w.Call("wx.localhost", "/cgi-bin/mmwebwx-bin/webwxgetcontact?pass_ticket=" + w.ticket + "&skey=" + w.skey).size();
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(GetContact5000)->Unit(benchmark::kMillisecond);

void BatchGetContact500(benchmark::State& state) {
  World& w = TheWorld();
  std::string body = w.Base() + ",\"Count\":1,\"List\":[{\"UserName\":\"" + w.group + "\",\"EncryChatRoomId\":\"\"}]}";
  std::size_t bytes = 0;
  for (auto _ : state) bytes = w.Call("wx.localhost", "/cgi-bin/mmwebwx-bin/webwxbatchgetcontact?type=ex&r=1", body).size();
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BatchGetContact500)->Unit(benchmark::kMillisecond);

void SyncWithTenMessages(benchmark::State& state) {
  World& w = TheWorld();
  std::string body = w.Base() + ",\"SyncKey\":{\"Count\":\"0\",\"List\":[]},\"rr\":-1728000000}";
  // Timing is paused while ten messages are injected, so each iteration measures just the sync
  // request that carries them.
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 10; ++i) w.sim.InjectText(w.group, "@a", "消息");
    state.ResumeTiming();
    w.Call("wx.localhost", "/cgi-bin/mmwebwx-bin/webwxsync?sid=" + w.sid + "&skey=" + w.skey + "&pass_ticket=" + w.ticket, body);
  }
}
BENCHMARK(SyncWithTenMessages)->Unit(benchmark::kMicrosecond);

// `fresh` selects between reusing the kept-alive connection and a new TLS connection per request;
// the two captures below register both cases.
void SendText(benchmark::State& state, bool fresh) {
  World& w = TheWorld();
  std::string body = w.Base() + ",\"Msg\":{\"Type\":1,\"Content\":\"hi\",\"FromUserName\":\"" + std::string("@self") +
                     "\",\"ToUserName\":\"" + w.group + "\",\"LocalID\":\"1\",\"ClientMsgId\":\"1\"},\"Scene\":0}";
  for (auto _ : state) w.Call("wx.localhost", "/cgi-bin/mmwebwx-bin/webwxsendmsg?pass_ticket=" + w.ticket, body, fresh);
}
BENCHMARK_CAPTURE(SendText, kept_alive, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SendText, fresh_tls_connection, true)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
