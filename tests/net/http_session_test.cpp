/*
 * Drives HttpSession against a local TLS test server whose handlers record what each request
 * carried, then compares that record with what the session was told to send and with what it
 * reports back. SetUp registers every route before starting the server. Each exchange follows one
 * order: SetCaFile, optionally UseConnections, Open, SetHeaders or SetHeadersWithDefaults, then
 * Send or SendBytes, and only then the reply accessors and LastSeen. The recording handler and the
 * test thread share seen_ under mutex_, and stopping_ lets the slow route leave its wait once a
 * test ends. ExtractBetween is checked on its own, with no server.
 */
#include "net/http_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "net/text_helpers.h"
#include "tests/net/tls_test_server.h"

namespace qunbot {
namespace {

// The User-Agent the defaults are expected to add; the first header case compares what the server
// received with it byte for byte.
constexpr char kUserAgent[] =
    "Mozilla/5.0 (Windows NT 10.0) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/51.0.2704.63 Safari/537.36";

// What the server saw of the last request.
struct Seen {
  std::string method;
  std::string body;
  int port = 0;  // the client's side of the connection
  // Keyed with the library's case-insensitive comparator, so Value("content-type") and
  // Value("Content-Type") find the same entry; a multimap keeps repeats, so Count can show a
  // header that was sent twice.
  std::multimap<std::string, std::string, httplib::detail::ci> headers;
  size_t Count(const std::string& name) const { return headers.count(name); }
  std::string Value(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "<none>" : it->second;
  }
};

class HttpSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Ok()) << "openssl could not make the test certificates";
    // /echo answers all four methods through this handler, and it overwrites the record each time,
    // so LastSeen describes only the latest request to /echo.
    auto record = [this](const httplib::Request& req, httplib::Response& res) {
      // The server runs handlers on its own threads, so the record is written under the same mutex
      // LastSeen reads it with.
      std::lock_guard<std::mutex> lock(mutex_);
      seen_.method = req.method;
      seen_.body = req.body;
      seen_.port = req.remote_port;
      // Cleared first so that headers of an earlier request cannot linger in the record of this
      // one.
      seen_.headers.clear();
      for (const auto& [name, value] : req.headers) seen_.headers.emplace(name, value);
      res.set_content(FromU8(u8"回复"), "text/plain; charset=utf-8");
    };
    auto& http = server_.Http();
    for (const char* path : {"/echo"}) {
      http.Get(path, record);
      http.Post(path, record);
      http.Put(path, record);
      http.Options(path, record);
    }
    // Two Set-Cookie headers in one reply; the session is expected to join them as "a=1; b=2",
    // with the Path attribute dropped.
    http.Get("/cookies", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "a=1; Path=/");
      res.set_header("Set-Cookie", "b=2");
      res.set_content("ok", "text/plain");
    });
    // A 302 with its own body and cookie, used to show that the session does not follow redirects.
    http.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "/echo");
      res.set_header("Set-Cookie", "wxuin=42; Domain=localhost; Secure");
      res.set_content("moved", "text/plain");
    });
    // Waits up to 100 × 30 ms = 3 s, far past the 200 ms receive limit of the failure test, but
    // checks stopping_ every 30 ms so teardown is not held for the whole wait.
    http.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      for (int i = 0; i < 100 && !stopping_; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
      }
      res.set_content("late", "text/plain");
    });
    // Routes must be registered before Start; a failed start stops the test here instead of
    // failing every request.
    ASSERT_TRUE(server_.Start());
  }
  void TearDown() override {
    // Set before Stop so that a /slow handler still sleeping leaves its loop within 30 ms.
    stopping_ = true;
    server_.Stop();
  }

  // Five exchanges on each of four threads at once, drawing on `connections` (or none); how many
  // got the whole reply.
  int GoodExchangesOnFourThreads(const std::shared_ptr<HttpConnections>& connections) {
    std::vector<std::thread> threads;
    // Atomic because all four threads increment it at the same time.
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t) {
      // Each session is fresh and used once; only `connections`, which may be null, is shared
      // between the threads, which is what the two callers compare.
      threads.emplace_back([this, &good, &connections] {
        for (int i = 0; i < 5; ++i) {
          HttpSession http;
          http.SetCaFile(server_.CaFile());
          http.UseConnections(connections);
          http.Open(server_.Url("/cookies"));
          http.SetHeadersWithDefaults("");
          http.Send();
          // An exchange counts only when both cookies and the whole body came back, so a mixed-up
          // or cut reply shows as a total below 20.
          if (http.GetCookies() == "a=1; b=2" && http.ResponseTextUtf8() == "ok") ++good;
        }
      });
    }
    // Joined before `good` is read, so all 4 × 5 = 20 results are in.
    for (auto& thread : threads) thread.join();
    return good;
  }

  Seen LastSeen() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy taken under the lock, so the test reads a snapshot that a later request
    // cannot change halfway.
    return seen_;
  }

  testing::TlsTestServer server_;
  std::mutex mutex_;
  Seen seen_;
  // Written by TearDown on the test thread and read by the /slow handler on a server thread.
  std::atomic<bool> stopping_{false};
};

TEST_F(HttpSessionTest, HeaderBlocksAsTheServerSeesThem) {
  const std::string url = server_.Url("/echo");
  struct Case {
    std::string method;
    std::string block;
    bool withDefaults;
    std::map<std::string, std::string> want;  // "<none>" for a header that must be absent
  };
  // In order: defaults fill an empty block; a blank line inside a block is skipped and a value is
  // trimmed while keeping the colons after the first; a given header replaces its default; plain
  // blocks add nothing; a later header with the same name in another case replaces the earlier
  // one; and a line without a colon is ignored.
  const std::vector<Case> cases = {
      {"POST", "", true,
       {{"Accept", "*/*"},
        {"Referer", url},
        {"Accept-Language", "zh-cn"},
        {"User-Agent", kUserAgent},
        {"Content-Type", "application/x-www-form-urlencoded"}}},
      {"POST", "Content-Type: application/json;charset=UTF-8\r\n\r\nReferer:  https://x/a:b  ",
       true,
       {{"Content-Type", "application/json;charset=UTF-8"},
        {"Referer", "https://x/a:b"},
        {"Accept", "*/*"}}},
      {"GET", "Accept-Language: en", true, {{"Accept", "*/*"}, {"Accept-Language", "en"}}},
      {"GET", "Accept: text/html", true, {{"Accept", "text/html"}}},
      // Plain blocks add nothing: no Accept or Content-Type of the library's own.
      {"POST", "X-Token: 1\r\nx-token: 2", false,
       {{"X-Token", "2"}, {"Accept", "<none>"}, {"Content-Type", "<none>"}, {"Expect", "<none>"}}},
      {"GET", "Host: localhost\r\nConnection: close\r\nNo colon here", false,
       {{"Host", "localhost"}, {"Connection", "close"}}},
  };
  for (const Case& c : cases) {
    HttpSession http;
    http.SetCaFile(server_.CaFile());
    http.Open(c.method, url);
    if (c.withDefaults) {
      http.SetHeadersWithDefaults(c.block);
    } else {
      http.SetHeaders(c.block);
    }
    // The cookie set by hand must arrive verbatim as one Cookie header in every case.
    http.SetCookie("webwx_data_ticket=abc; wxuin=42");
    http.Send();
    ASSERT_EQ(http.ResponseTextUtf8(), "回复") << c.block;
    const Seen seen = LastSeen();
    EXPECT_EQ(seen.method, c.method);
    EXPECT_EQ(seen.Value("Cookie"), "webwx_data_ticket=abc; wxuin=42");
    for (const auto& [name, value] : c.want) {
      EXPECT_EQ(seen.Value(name), value) << c.block << " / " << name;
      if (value != "<none>") {
        // The count check catches duplicates, such as both X-Token lines being sent, or a default
        // sent next to the block's own value.
        EXPECT_EQ(seen.Count(name), 1u) << c.block << " / " << name;
      }
    }
  }
}

TEST_F(HttpSessionTest, HeaderCompletionOrderAndDefaults) {
  HttpSession fresh;
  fresh.SetHeadersWithDefaults("");  // no Open yet: the Referer default is empty
  // Five defaults with nothing given; the second is Referer, which takes the opened URL and so is
  // empty before any Open.
  ASSERT_EQ(fresh.RequestHeaders().size(), 5u);
  EXPECT_EQ(fresh.RequestHeaders()[1], (std::pair<std::string, std::string>("Referer", "")));

  HttpSession http;
  http.Open("example.com/a?b=1");
  EXPECT_EQ(http.LastUrl(), "http://example.com/a?b=1");
  http.Open("POST", "HTTPS://Example.com/");
  EXPECT_EQ(http.LastUrl(), "HTTPS://Example.com/");
  http.SetHeadersWithDefaults("Accept-Language: en\r\nX: 1");
  std::vector<std::string> names;
  for (const auto& header : http.RequestHeaders()) names.push_back(header.first);
  // The block's headers keep their order and come first; the remaining defaults follow, with
  // Accept-Language left out because the block already set it.
  EXPECT_EQ(names, (std::vector<std::string>{"Accept-Language", "X", "Accept", "Referer",
                                             "User-Agent", "Content-Type"}));
}

TEST_F(HttpSessionTest, BodiesAndMethods) {
  const std::string url = server_.Url("/echo");
  HttpSession http;
  http.SetCaFile(server_.CaFile());

  http.Open("POST", url);
  http.SetHeaders("Content-Type: text/plain");
  http.Send("你好");  // local text goes out as UTF-8
  // The server sees the UTF-8 bytes of the text.
  EXPECT_EQ(LastSeen().body, FromU8(u8"你好"));
  EXPECT_EQ(http.ResponseBody(), FromU8(u8"回复"));
  EXPECT_EQ(http.StatusCode(), 200);

  // Six bytes, including a NUL, CR LF and bytes that are not valid UTF-8, given with an explicit
  // length; SendBytes must pass every one of them through untouched.
  const std::string bytes("\0\xff\xfe\r\n\x80", 6);
  http.Open("POST", url);
  http.SetHeaders("Content-Type: application/octet-stream");
  http.SendBytes(bytes);
  EXPECT_EQ(LastSeen().body, bytes);

  const std::string picture(2 << 20, '\x5a');  // past 1 MiB: still no Expect: 100-continue
  http.Open("POST", url);
  http.SetHeaders("Content-Type: image/jpeg");
  http.SendBytes(picture);
  EXPECT_EQ(LastSeen().body.size(), picture.size());
  EXPECT_EQ(LastSeen().Count("Expect"), 0u);
  // 2 << 20 is 2,097,152 bytes, and the whole body must arrive with exactly that Content-Length.
  EXPECT_EQ(LastSeen().Value("Content-Length"), std::to_string(picture.size()));

  http.Open("PUT", url);
  http.SetHeaders("Content-Type: text/plain");
  http.SendBytes("x");
  EXPECT_EQ(LastSeen().method, "PUT");
  EXPECT_EQ(LastSeen().body, "x");

  http.Open("OPTIONS", url);
  http.SetHeadersWithDefaults("");
  http.Send();
  EXPECT_EQ(LastSeen().method, "OPTIONS");
  EXPECT_EQ(LastSeen().body, "");
  EXPECT_EQ(http.ResponseTextUtf8(), "回复");

  http.Open(url);  // the method defaults to GET
  http.SetHeadersWithDefaults("");
  // With no argument, SendBytes sends an empty body.
  http.SendBytes();
  EXPECT_EQ(LastSeen().method, "GET");
}

TEST_F(HttpSessionTest, CookiesAndRedirectsOfTheLastReply) {
  HttpSession http;
  http.SetCaFile(server_.CaFile());
  http.Open(server_.Url("/cookies"));
  http.SetHeadersWithDefaults("");
  http.Send();
  // Only name=value pairs come back, joined by "; ".
  EXPECT_EQ(http.GetCookies(), "a=1; b=2");
  // Header lookup ignores letter case.
  EXPECT_EQ(http.GetResponseHeader("content-type"), "text/plain");

  http.Open(server_.Url("/redirect"));  // not followed: its own body and cookies come back
  http.SetHeadersWithDefaults("");
  http.Send();
  EXPECT_EQ(http.StatusCode(), 302);
  EXPECT_EQ(http.ErrorText(), "");  // a reply, whatever its status, is no failure
  EXPECT_EQ(http.ResponseTextUtf8(), "moved");
  // Only the redirect's own cookie is returned, with Domain and Secure dropped.
  EXPECT_EQ(http.GetCookies(), "wxuin=42");
  EXPECT_EQ(http.GetResponseHeader("Location"), "/echo");

  http.Open(server_.Url("/echo"));  // a reply without cookies forgets the earlier ones
  http.SetHeadersWithDefaults("");
  http.Send();
  // Cookies describe the last reply only, so one without Set-Cookie gives empty text.
  EXPECT_EQ(http.GetCookies(), "");
  EXPECT_EQ(http.GetAllResponseHeaders().find("Set-Cookie"), std::string::npos);
  EXPECT_NE(http.GetAllResponseHeaders().find("Content-Length: 6\r\n"), std::string::npos);
  EXPECT_EQ(LastSeen().Value("Cookie"), "<none>");  // no cookie carried by the session itself
}

// Without a CA file the system's certificates are trusted, read from its hashed directory (here one
// that holds the test CA, named by SSL_CERT_DIR as OpenSSL allows).
TEST_F(HttpSessionTest, TheSystemStoreIsItsHashedDirectory) {
  const std::string dir = ::testing::TempDir() + "/system-certs-" + std::to_string(::getpid());
  // openssl rehash makes the hash-named links that OpenSSL looks up in a certificate directory;
  // without them the copied CA would not be found.
  ASSERT_EQ(std::system(("mkdir -p " + dir + " && cp " + server_.CaFile() + " " + dir + "/test-ca.pem && openssl rehash " +
                         dir + " 2>/dev/null").c_str()),
            0);
  ::setenv("SSL_CERT_DIR", dir.c_str(), 1);
  HttpSession http;
  http.Open(server_.Url("/cookies"));
  // There is no SetCaFile here, so the session must fall back on the system store that
  // SSL_CERT_DIR names; the variable is removed right after Send so that later tests get the
  // default store again.
  http.Send();
  ::unsetenv("SSL_CERT_DIR");
  EXPECT_EQ(http.ErrorText(), "");
  EXPECT_EQ(http.ResponseTextUtf8(), "ok");
  std::system(("rm -rf " + dir).c_str());
}

TEST_F(HttpSessionTest, SessionsOnSeveralThreadsShareNothing) {
  // Four threads × five exchanges = 20, each on its own connection because no cache is given.
  EXPECT_EQ(GoodExchangesOnFourThreads(nullptr), 20);
}

// Sessions handed one cache go out on one connection, with the same bytes as sessions that
// have none; sessions on several threads may share a cache.
TEST_F(HttpSessionTest, ACacheOfConnectionsKeepsOneConnectionAndTheRequestBytes) {
  auto exchange = [this](const std::shared_ptr<HttpConnections>& connections) {
    HttpSession http;
    http.SetCaFile(server_.CaFile());
    http.UseConnections(connections);
    http.Open("POST", server_.Url("/echo"));
    http.SetHeadersWithDefaults("Connection: keep-alive");
    http.Send("body");
    EXPECT_EQ(http.ResponseTextUtf8(), "回复");
    Seen seen = LastSeen();
    seen.headers.erase("REMOTE_PORT");  // the server's notes on the connection, not sent headers
    return seen;
  };
  const Seen alone = exchange(nullptr);
  EXPECT_NE(exchange(nullptr).port, alone.port);  // no cache: a new connection each time
  const auto connections = std::make_shared<HttpConnections>();
  // The first exchange on the cache opens the connection; the next three must reuse it, seen as
  // the same client port, and must send exactly the headers and body that the session without a
  // cache sent.
  const Seen first = exchange(connections);
  for (int i = 0; i < 3; ++i) {
    const Seen again = exchange(connections);
    EXPECT_EQ(again.port, first.port);
    EXPECT_EQ(again.headers, alone.headers);
    EXPECT_EQ(again.body, alone.body);
  }

  // The same cache, which already holds a connection, then serves four threads at once.
  EXPECT_EQ(GoodExchangesOnFourThreads(connections), 20);
}

// Every failure leaves the reply empty and says why in the words libcurl used, without timings and
// without the request's path or query.
TEST_F(HttpSessionTest, FailuresGiveEmptyRepliesAndAReason) {
  struct Case {
    std::string what;
    std::string url;
    bool trustCa;
    int receiveMs;
    std::string reason;  // a part of ErrorText()
  };
  // An empty reason only asks for some non-empty ErrorText. The query part of every URL must not
  // show up in the text, and for /slow the 200 ms receive limit, far below its wait of up to 3 s,
  // forces the time-out.
  const std::vector<Case> cases = {
      {"certificate from an unknown CA", server_.Url("/echo?skey=secret"), false, 30000, "SSL certificate problem"},
      {"certificate for another name",
       "https://other.localhost:" + std::to_string(server_.Port()) + "/echo?skey=secret", true, 30000,
       "other.localhost"},
      {"refused connection", "https://127.0.0.1:1/echo?skey=secret", true, 30000, "port 1"},
      {"name that does not resolve", "https://no-such-host.invalid/echo?skey=secret", true, 30000,
       "no-such-host.invalid"},
      {"plain HTTP to a TLS port", "http://127.0.0.1:" + std::to_string(server_.Port()) + "/echo?skey=secret",
       true, 2000, ""},
      {"receive time-out", server_.Url("/slow?skey=secret"), true, 200, ""},
      {"scheme other than http", "httpfile:///etc/passwd", true, 30000, ""},
  };
  for (const Case& c : cases) {
    HttpSession http;
    // Only the unknown-CA case leaves out the test CA, so that certificate check fails.
    if (c.trustCa) http.SetCaFile(server_.CaFile());
    // The fourth value is this case's receive limit.
    http.SetTimeouts(2000, 2000, 2000, c.receiveMs);
    http.Open(c.url);
    http.SetHeadersWithDefaults("");
    http.Send();
    EXPECT_EQ(http.ResponseTextUtf8(), "") << c.what;
    EXPECT_EQ(http.ResponseBody(), "") << c.what;
    EXPECT_EQ(http.GetAllResponseHeaders(), "") << c.what;
    EXPECT_EQ(http.GetCookies(), "") << c.what;
    EXPECT_EQ(http.StatusCode(), 0) << c.what;
    EXPECT_NE(http.ErrorText(), "") << c.what;
    EXPECT_NE(http.ErrorText().find(c.reason), std::string::npos) << c.what << ": " << http.ErrorText();
    EXPECT_EQ(http.ErrorText().find("secret"), std::string::npos) << c.what << ": " << http.ErrorText();
    // No " ms" in the text, so no timings leak into it.
    EXPECT_EQ(http.ErrorText().find(" ms"), std::string::npos) << c.what << ": " << http.ErrorText();
  }
  // Send before any Open still returns and leaves the body empty.
  HttpSession unopened;
  unopened.Send("x");
  EXPECT_EQ(unopened.ResponseBody(), "");
}

TEST(HttpSessionExtract, ExtractBetween) {
  struct Case {
    std::string text, left, right;
    int start, max;
    bool cut, giveUp;
    std::string want;
    int position, length;
  };
  // Position is 1-based: in "a<b>cd</b>" the content starts at index 4 and is reported as 5.
  // Length is the full content length even when max shortens the result: "1234" with max 2 gives
  // "12" when cutting and "" when giving up, both with length 4. "12" fits max 2 and comes back
  // whole. With no closing marker the position is still found and length is 0; with no opening
  // marker both are 0.
  const std::vector<Case> cases = {
      {"a<b>cd</b>", "<b>", "</b>", 0, 0, false, false, "cd", 5, 2},
      {"<b>1</b><b>22</b>", "<b>", "</b>", 3, 0, false, false, "22", 12, 2},
      {"<b>1234</b>", "<b>", "</b>", 0, 2, true, false, "12", 4, 4},
      {"<b>1234</b>", "<b>", "</b>", 0, 2, false, true, "", 4, 4},
      {"<b>12</b>", "<b>", "</b>", 0, 2, false, true, "12", 4, 2},
      {"<b>12", "<b>", "</b>", 0, 0, false, false, "", 4, 0},
      {"12</b>", "<b>", "</b>", 0, 0, false, false, "", 0, 0},
  };
  for (const Case& c : cases) {
    // Starts at -1 so the test sees that both out-parameters were written.
    int position = -1, length = -1;
    EXPECT_EQ(HttpSession::ExtractBetween(c.text, c.left, c.right, c.start, c.max, c.cut,
                                          c.giveUp, &position, &length),
              c.want)
        << c.text;
    EXPECT_EQ(position, c.position) << c.text;
    EXPECT_EQ(length, c.length) << c.text;
  }
}

}  // namespace
}  // namespace qunbot
