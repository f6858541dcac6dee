// The web console over HTTP with a real robot (a scripted service, a real store): the requests it
// refuses and why, the bad requests it answers with 4xx and a JSON reason, the escaping of names
// from the service in the API and the chart, the event stream, and that no answer sets a cookie.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "charts/invitation_chart.h"
#include "console/console_server.h"
#include "net/local_clock.h"
#include "net/local_text_codec.h"
#include "robot/stats/invitation_counts.h"
#include "robot/robot.h"
#include "storage/invitation_store.h"
#include "tests/console/console_robot_test.h"
#include "tests/robot/fake_service.h"

namespace qunbot::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Drives the web console over HTTP against a running robot that the ConsoleRobotTest fixture
// supplies (console_, client_, robot_, service_), then reads the model or the store to see whether
// a request took effect. Most tests post or get through client_ and check the status, the JSON
// error body and the headers. WaitFor waits for work the robot finishes on its own thread by
// subscribing to model changes. The event-stream tests read /api/events on threads of their own,
// each with its own httplib::Client, and pass what arrives through a buffer under a mutex. L turns
// the UTF-8 the API speaks into the local encoding that the model and the store hold.
std::string L(const std::string& utf8) { return Utf8ToLocal(utf8); }

// Builds a calendar date from the local clock's std::tm, where tm_year counts from 1900 and tm_mon
// from 0: tm_year 124 and tm_mon 4 become year 2024, month 5.
ChartDate Today() {
  const std::tm now = ReadLocalClock().time;
  return {now.tm_year + 1900, now.tm_mon + 1, now.tm_mday};
}

class ConsoleApiTest : public ConsoleRobotTest {
 protected:
  ConsoleApiTest() : ConsoleRobotTest("qunbot-console-") {}
  void SetUp() override {
    ConsoleRobotTest::SetUp();
    if (HasFatalFailure()) return;
  }
  RobotModel& Model() { return robot_->Model(); }
  // Group i gets number i+1 and user name "@@g" followed by i, counted from 0, so the first group
  // is "@@g0"; the tests key service_.members by these same names.
  void AddGroups(const std::vector<std::string>& utf8Names) {
    std::vector<GroupRow> rows;
    for (size_t i = 0; i < utf8Names.size(); ++i) {
      rows.push_back({.number = std::to_string(i + 1),
                      .name = L(utf8Names[i]),
                      .userName = "@@g" + std::to_string(i)});
    }
    Model().ReplaceGroups(rows);
  }
  // Matches the Host header of this console, so an Origin built from it counts as the console's
  // own page.
  std::string Host() const { return "127.0.0.1:" + std::to_string(console_->Port()); }
  // Waits (woken by every change of the model) until `done` holds; its last value.
  bool WaitFor(const std::function<bool()>& done) {
    // The mutex and condition variable live on this stack frame, so the listener has to be
    // unsubscribed before returning, which the code does.
    std::mutex mutex;
    std::condition_variable changed;
    int changes = 0;
    const int listener = Model().Subscribe([&](const Change&) {
      std::lock_guard<std::mutex> lock(mutex);
      ++changes;
      changed.notify_all();
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool held = false;
    for (;;) {
      int seen;
      {
        std::lock_guard<std::mutex> lock(mutex);
        // Takes the change count before calling `done`, so a change that lands while `done` runs
        // makes the wait below return at once instead of being missed.
        seen = changes;
      }
      if ((held = done())) break;  // `done` may ask the console; its answer may change nothing
      std::unique_lock<std::mutex> lock(mutex);
      // The wait ends on a change newer than `seen` or at the 20-second deadline; on a timeout the
      // loop gives up.
      if (!changed.wait_until(lock, deadline, [&] { return changes != seen; })) break;
    }
    Model().Unsubscribe(listener);
    // Checks `done` once more after unsubscribing, so a condition that came true just as the
    // deadline passed still counts.
    return held || done();
  }

};

TEST_F(ConsoleApiTest, RefusesRequestsWithoutTheTokenOrFromElsewhere) {
  const std::string port = std::to_string(console_->Port());
  const std::string token = console_->Token();
  // Same length as the token, but every character is 'a' or 'b' and the first one differs from the
  // token's first, so it can never equal the token. Only the value is tested, not the length.
  const std::string wrong = std::string(token.size(), token[0] == 'a' ? 'b' : 'a');
  ASSERT_EQ(token.size(), 32u);  // 128 bits
  struct Case {
    const char* what;
    std::string method, path;
    httplib::Headers headers;
    int status;
    std::string error;
  } cases[] = {
      {"no token", "GET", "/api/state", {}, 401, "token missing"},
      {"wrong token",
       "GET",
       "/api/state",
       {{"Authorization", "Bearer " + wrong}},
       401,
       "wrong token"},
      {"a shorter token",
       "GET",
       "/api/state",
       {{"Authorization", "Bearer " + token.substr(1)}},
       401,
       "wrong token"},
      // No cookie counts, not even one holding the token: every port of the host can read and set
      // cookies.
      {"the token in a cookie",
       "GET",
       "/api/state",
       {{"Cookie", "qunbot_console_" + port + "=" + token}},
       401,
       "token missing"},
      {"no token for the events", "GET", "/api/events", {}, 401, "token missing"},
      {"no token for the chart", "GET", "/api/chart?group=all", {}, 401, "token missing"},
      {"another origin",
       "GET",
       "/api/state",
       {{"Authorization", "Bearer " + token}, {"Origin", "http://evil.example"}},
       403,
       "origin not allowed"},
      {"origin null",
       "POST",
       "/api/login",
       {{"Authorization", "Bearer " + token}, {"X-Qunbot-Console", "1"}, {"Origin", "null"}},
       403,
       "origin not allowed"},
      {"another site's page",
       "GET",
       "/api/state",
       {{"Authorization", "Bearer " + token}, {"Sec-Fetch-Site", "cross-site"}},
       403,
       "cross-site request"},
      {"another port of this host",
       "GET",
       "/api/state",
       {{"Authorization", "Bearer " + token}, {"Sec-Fetch-Site", "same-site"}},
       403,
       "cross-site request"},
      {"a rebound name",
       "GET",
       "/api/state",
       {{"Authorization", "Bearer " + token}, {"Host", "evil.example:" + port}},
       403,
       "host not allowed"},
      {"a rebound name, page",
       "GET",
       "/",
       {{"Host", "evil.example:" + port}},
       403,
       "host not allowed"},
      {"another port",
       "GET",
       "/api/state",
       {{"Authorization", "Bearer " + token}, {"Host", "127.0.0.1:1"}},
       403,
       "host not allowed"},
      {"a form's post",
       "POST",
       "/api/setting",
       {{"Authorization", "Bearer " + token}},
       403,
       "X-Qunbot-Console header missing"},
      {"a post without token",
       "POST",
       "/api/setting",
       {{"X-Qunbot-Console", "1"}},
       401,
       "token missing"},
      {"a change by GET",
       "GET",
       "/api/setting",
       {{"Authorization", "Bearer " + token}},
       405,
       "method not allowed"},
      {"a read by POST",
       "POST",
       "/api/state",
       {{"Authorization", "Bearer " + token}, {"X-Qunbot-Console", "1"}},
       405,
       "method not allowed"},
      {"no such path",
       "GET",
       "/api/secrets",
       {{"Authorization", "Bearer " + token}},
       404,
       "not found"},
  };
  const std::string change = R"({"control":"选择框_关键字踢人","on":true})";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case's method picks Get or Post; a POST always carries `change`.
    const Answer answer = c.method == "GET" ? client_->Get(c.path, c.headers)
                                            : client_->Post(c.path, change, c.headers);
    EXPECT_EQ(answer.status, c.status);
    // Every refusal has a body of exactly one field, "error", holding the reason; no other field
    // is allowed.
    EXPECT_EQ(answer.Json(), (Json{{"error", c.error}})) << answer.body;
    EXPECT_EQ(answer.Header("Content-Type"), "application/json");
  }
  EXPECT_FALSE(Model().CurrentSettings().On(Setting::kKeywordKick));  // no refused change happened

  // What is let through: the page without the token; the API with it, from this console's own page.
  struct Allowed {
    const char* what;
    std::string path;
    httplib::Headers headers;
  } allowed[] = {
      {"the page", "/", {}},
      {"the script", "/console.js", {}},
      {"the token", "/api/state", client_->Authorized()},
      {"by the name localhost",
       "/api/state",
       {{"Authorization", "Bearer " + token}, {"Host", "localhost:" + port}}},
      {"from its page",
       "/api/state",
       {{"Authorization", "Bearer " + token},
        {"Origin", "http://" + Host()},
        {"Sec-Fetch-Site", "same-origin"}}},
  };
  // Each allowed request must answer 200; the page and the script need no token, the API needs
  // one.
  for (const Allowed& a : allowed) EXPECT_EQ(client_->Get(a.path, a.headers).status, 200) << a.what;
}

TEST_F(ConsoleApiTest, NoAnswerSetsACookieAndEveryAnswerIsLockedDown) {
  httplib::Headers headers = client_->Authorized();
  headers.emplace("X-Qunbot-Console", "1");
  EXPECT_EQ(client_->Post("/api/session", "{}", headers).status, 404);  // no cookie to trade for
  // The Set-Cookie header must be empty on the page, the script and two API reads, both with and
  // without a token.
  for (const char* path : {"/", "/console.js", "/api/state", "/api/log"})
    EXPECT_EQ(client_->Get(path).Header("Set-Cookie"), "") << path;
  // Every answer forbids scripts from elsewhere, sniffing, framing and caching.
  const Answer page = client_->Get("/", {});
  EXPECT_NE(page.Header("Content-Security-Policy").find("script-src 'self'"), std::string::npos);
  EXPECT_EQ(page.Header("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(page.Header("X-Frame-Options"), "DENY");
  EXPECT_EQ(page.Header("Cache-Control"), "no-store");
}

// The group exists so that the requests that name it fail only because of their shape.
TEST_F(ConsoleApiTest, BadRequestsGetA4xxWithAShortReason) {
  AddGroups({"测试群"});
  struct Case {
    const char* path;
    std::string body;
    int status;
  } cases[] = {
      {"/api/setting", "not json", 400},
      {"/api/setting", "[1,2]", 400},
      {"/api/setting", "{\"control\":\"\xff\xfe\"}", 400},  // not UTF-8
      {"/api/setting", R"({"text":"1"})", 400},
      {"/api/setting", R"({"control":"没有这个控件","text":"1"})", 400},
      {"/api/setting", R"({"control":"选择框_关键字踢人","on":"yes"})", 400},
      {"/api/setting", R"({"control":"编辑框_字数","on":true})", 400},
      {"/api/setting", R"({"control":"编辑框_字数","text":"5\n0"})", 400},  // a one-line box
      {"/api/tick", R"({"list":"groups","id":-1,"ticked":true})", 400},
      {"/api/tick", R"({"list":"friends","id":1,"ticked":true})", 400},
      {"/api/tick", R"({"list":"groups","id":999999,"ticked":true})", 404},
      {"/api/members", R"({"group":"测试群"})", 400},
      {"/api/members", R"({"group":999999})", 404},
      {"/api/command", R"({"command":"rm -rf"})", 400},
      {"/api/answer", R"({"id":7,"yes":true})", 404},
      {"/api/search", R"({"text":"a\r\nb"})", 400},
  };
  // A malformed field answers 400, while a well-formed id or question that names nothing answers
  // 404. For example, tick id -1 gives 400 and id 999999 gives 404, and a member group given as a
  // name gives 400 where an unknown numeric id gives 404.
  for (const Case& c : cases) {
    httplib::Headers headers = client_->Authorized();
    headers.emplace("X-Qunbot-Console", "1");
    const Answer raw = client_->Post(c.path, c.body, headers);
    EXPECT_EQ(raw.status, c.status) << c.path << " " << c.body << " " << raw.body;
    ASSERT_TRUE(raw.Json().is_object()) << raw.body;
    EXPECT_TRUE(raw.Json()["error"].is_string()) << raw.body;
  }
  // "abc" is no number, and twenty nines (about 1e20) is past the 64-bit range (about 1.8e19). An
  // unknown chart group counts as a client fault too: each of these must answer between 400 and
  // 499.
  for (const char* path : {"/api/log?since=abc", "/api/log?since=99999999999999999999",
                           "/api/chart?group=x", "/api/chart?group=999999"}) {
    const Answer answer = client_->Get(path);
    EXPECT_GE(answer.status, 400) << path;
    EXPECT_LT(answer.status, 500) << path;
    EXPECT_TRUE(answer.Json()["error"].is_string()) << path << " " << answer.body;
  }
  // Size limits: a body past 1 MiB, a request target past the library's limit.
  httplib::Headers headers = client_->Authorized();
  headers.emplace("X-Qunbot-Console", "1");
  // kMaxBody letters inside the JSON wrapper push the body past kMaxBody by the wrapper's length.
  const std::string huge =
      R"({"control":"编辑框2","text":")" + std::string(ConsoleServer::kMaxBody, 'a') + "\"}";
  const Answer tooLarge = client_->Post("/api/setting", huge, headers);
  EXPECT_EQ(tooLarge.status, 413);
  EXPECT_EQ(tooLarge.Json(), (Json{{"error", "request body too large"}}));
  // The refused text was not stored: the keywords do not have the huge text's length.
  EXPECT_NE(Model().CurrentSettings().Text(Setting::kKeywords).size(), ConsoleServer::kMaxBody);
  // A request target of more than 10000 characters must be refused with 414, still with a JSON
  // reason.
  const Answer longTarget = client_->Get("/api/log?since=" + std::string(10000, '1'));
  EXPECT_EQ(longTarget.status, 414);
  EXPECT_TRUE(longTarget.Json()["error"].is_string()) << longTarget.body;
  // A text just under the limit is taken whole, with the window's line ends.
  const std::string keywords(ConsoleServer::kMaxBody - 100, 'k');
  EXPECT_EQ(
      client_->Post("/api/setting", Json{{"control", "编辑框2"}, {"text", keywords + "\n招代理"}})
          .status,
      200);
  // The "\n" the console received is stored as "\r\n", the window's line end, and the text is in
  // the local encoding.
  EXPECT_EQ(Model().CurrentSettings().Text(Setting::kKeywords), keywords + "\r\n" + L("招代理"));
  // And the console still answers.
  EXPECT_EQ(client_->Get("/api/state").status, 200);
}

TEST_F(ConsoleApiTest, NamesFromTheServiceLeaveAsTextInTheApiAndEscapedInTheChart) {
  struct Case {
    std::string name;     // as the service sends it (UTF-8)
    std::string shown;    // as the API gives it ("" = the name itself)
    std::string escaped;  // as the chart's XML holds it
    std::string row;      // the same in the chart's list of inviters (16 characters at most)
  } cases[] = {
      {"<img src=x onerror=alert(1)>", "", "&lt;img src=x onerror=alert(1)&gt;",
       "&lt;img src=x onerr…"},
      {"A&B &amp; C", "", "A&amp;B &amp;amp; C", "A&amp;B &amp;amp; C"},
      {"\"双引号\" '单引号'", "", "&quot;双引号&quot; &#39;单引号&#39;",
       "&quot;双引号&quot; &#39;单引号&#39;"},
      // The service's emoji markup shows as the emoji it names, never as markup.
      {"<span class=\"emoji emoji1f389\"></span>派对", "🎉派对", "🎉派对", "🎉派对"},
      {"<span class=\"emoji2\"></span>派对", "", "&lt;span class=&quot;emoji2&quot;&gt;&lt;/span&gt;派对",
       "&lt;span class=&quot;emo…"},
      {"</script><script>alert(1)</script>", "", "&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;",
       "&lt;/script&gt;&lt;script…"},
      // What could steer a terminal, start a line or break the XML shows in a visible form.
      {"控制\x01符", "控制␁符", "控制␁符", "控制␁符"},
      {"<span class=\"emoji emoji001b\"></span>[2J换\r\n2026年", "␛[2J换␍␊2026年", "␛[2J换␍␊2026年",
       "␛[2J换␍␊2026年"},
      {"坏\xef\xbf\xbf名\xe2\x80\xae", "坏<U+FFFF>名<U+202E>", "坏&lt;U+FFFF&gt;名&lt;U+202E&gt;",
       "坏&lt;U+FFFF&gt;名&lt;U+202…"},
  };
  // An empty `shown` means the API must return the service's name unchanged.
  auto shown = [](const Case& c) { return c.shown.empty() ? c.name : c.shown; };
  std::vector<std::string> names;
  for (const Case& c : cases) names.push_back(c.name);
  AddGroups(names);
  // Invitation times are stored as local text such as "2024年5月3日9时"; today's date keeps them
  // inside the chart's window.
  const std::string day = std::to_string(Today().year) + "年" + std::to_string(Today().month) +
                          "月" + std::to_string(Today().day) + "日9时";
  // Group i is "@@g" followed by i, as AddGroups named it. The case name serves as both the
  // inviter and the group, so it appears both in the chart's title and in its list of inviters.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string group = "@@g" + std::to_string(i);
    service_.members[group] = {{"@a", "A", L(cases[i].name)}};
    service_.memberData[group] = L("新人 " + cases[i].name);
    robot_->Context().store->InsertInvitation(L(cases[i].name), L("新人"), L(cases[i].name),
                                              L(day));
  }
  // The member row tests the API's member fields: one plain name (case 0) and one name with emoji
  // markup (case 3).
  Model().ReplaceMembers(
      {{.number = "1", .nick = L(cases[0].name), .groupNick = L(cases[3].name)}});

  const Json state = client_->Get("/api/state").Json();
  ASSERT_EQ(state["groups"].size(), std::size(cases));
  EXPECT_EQ(state["members"][0]["nick"], cases[0].name);
  EXPECT_EQ(state["members"][0]["groupNick"], shown(cases[3]));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(state["groups"][i]["name"],
              shown(cases[i]));  // exactly the text; the page sets it as text
    const Answer chart =
        client_->Get("/api/chart?group=" + std::to_string(state["groups"][i]["id"].get<RowId>()));
    ASSERT_EQ(chart.status, 200) << chart.body;
    EXPECT_EQ(chart.Header("Content-Type"), "image/svg+xml; charset=utf-8");
    EXPECT_NE(chart.body.find("<title>【" + cases[i].escaped + "】"), std::string::npos)
        << chart.body;
    EXPECT_NE(chart.body.find(">1. " + cases[i].row + "</text>"), std::string::npos) << chart.body;
    // None of the raw markup, control bytes or the case's bad byte sequence may be left anywhere
    // in the SVG.
    for (const char* markup : {"<img", "<span", "<script", "\x01", "\x1b", "\r", "\xef\xbf\xbf"})
      EXPECT_EQ(chart.body.find(markup), std::string::npos);
    // The whole chart must parse as XML, and Qt must be able to render it as SVG.
    QXmlStreamReader xml(QByteArray::fromStdString(chart.body));
    while (!xml.atEnd()) xml.readNext();
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_TRUE(QSvgRenderer(QByteArray::fromStdString(chart.body)).isValid());
  }
}

// A group's own values (named as the page shows the group), the blacklist and the removal record,
// through the API as through the window.
TEST_F(ConsoleApiTest, AGroupsOwnValuesTheBlacklistAndTheRemovals) {
  AddGroups({"测试群", "群<span class=\"emoji emoji1f389\"></span>"});
  // The group's stored name keeps the markup in local encoding, while the API addresses the group
  // by its shown form "群🎉".
  const std::string party = L("群<span class=\"emoji emoji1f389\"></span>");
  struct Case {
    Json body;
    int status;
  } cases[] = {
      {{{"control", "编辑框_字数"}, {"group", "群🎉"}, {"text", "50"}}, 200},  // the name as shown
      {{{"control", "选择框_关键字踢人"}, {"group", "测试群"}, {"on", true}}, 200},
      {{{"control", "编辑框_白名单"}, {"group", "测试群"}, {"text", "甲\n김민수"}}, 200},
      {{{"control", "编辑框_字数"}, {"group", "没有这个群"}, {"text", "5"}}, 404},
      {{{"control", "编辑框_好友文字"}, {"group", "测试群"}, {"text", "x"}}, 400},  // no group value
      {{{"control", "编辑框_字数"}, {"group", "测试群"}, {"text", "5\n6"}}, 400},
      {{{"control", "编辑框_字数"}, {"group", 7}, {"text", "5"}}, 400},
  };
  // A text with a line break in a one-line box, a non-string group and a setting no group may own
  // all answer 400; an unknown group answers 404.
  for (const Case& c : cases) EXPECT_EQ(client_->Post("/api/setting", c.body).status, c.status) << c.body.dump();
  const Settings settings = Model().CurrentSettings();
  EXPECT_EQ(settings.Text(Setting::kLengthLimit, party), "50");
  // A group's own value leaves the common value untouched.
  EXPECT_EQ(settings.Text(Setting::kLengthLimit), "200");  // the common value stays
  EXPECT_TRUE(settings.On(Setting::kKeywordKick, L("测试群")));
  EXPECT_FALSE(settings.On(Setting::kKeywordKick));
  EXPECT_EQ(settings.Text(Setting::kWhitelist, L("测试群")), L("甲\r\n김민수"));

  Json state = client_->Get("/api/state").Json();
  // Only the two groups that now have values of their own are listed, 测试群 first. Each entry lists
  // just the values it owns, with control, key, kind and text.
  ASSERT_EQ(state["groupSettings"].size(), 2u);
  EXPECT_EQ(state["groupSettings"][0]["group"], "测试群");
  EXPECT_EQ(state["groupSettings"][1]["group"], "群🎉");
  EXPECT_EQ(state["groupSettings"][1]["values"],
            Json::parse(R"([{"control":"编辑框_字数","key":"字数","kind":"line","text":"50"}])"));
  // perGroup tells the page which settings a group may own; 编辑框_好友文字 may not, which is why its
  // group post above gave 400.
  for (const Json& setting : state["settings"]) {
    if (setting["control"] == "编辑框_好友文字") {
      EXPECT_FALSE(setting["perGroup"].get<bool>());
    }
    if (setting["control"] == "编辑框_警告次数") {
      EXPECT_TRUE(setting["perGroup"].get<bool>());
    }
  }
  // "clear" drops the group's own value, so it falls back to the common 200.
  EXPECT_EQ(client_->Post("/api/setting", Json{{"control", "编辑框_字数"}, {"group", "群🎉"}, {"clear", true}}).status, 200);
  EXPECT_EQ(Model().CurrentSettings().Text(Setting::kLengthLimit, party), "200");

  BlacklistRow entry;
  entry.group = L("测试群");
  entry.member = L("甲");
  entry.reason = L("关键字：招代理");
  Model().AddToBlacklist(entry);
  state = client_->Get("/api/state").Json();
  ASSERT_EQ(state["blacklist"].size(), 1u);
  EXPECT_EQ(state["blacklist"][0]["member"], "甲");
  // "remove" must be an array of ids; a bare string answers 400.
  EXPECT_EQ(client_->Post("/api/blacklist", Json{{"remove", "1"}}).status, 400);
  EXPECT_EQ(client_->Post("/api/blacklist", Json{{"remove", {state["blacklist"][0]["id"]}}}).status, 200);
  EXPECT_TRUE(Model().Snapshot().blacklist.empty());

  InvitationStore& store = *robot_->Context().store;
  for (const char* member : {"甲", "乙", "丙"}) {
    // Three removals for the same group; the message "早<br/>" checks that markup comes back as
    // plain text.
    ASSERT_TRUE(store.InsertRemoval({"t", L("测试群"), L(member), L("刷屏"), L("早<br/>")}));
  }
  // limit=2 gives the two newest, newest first: 丙, then 乙. With no limit, all three come back.
  const Json removals = client_->Get("/api/removals?limit=2").Json();
  ASSERT_EQ(removals["removals"].size(), 2u);
  EXPECT_EQ(removals["removals"][0]["member"], "丙");
  EXPECT_EQ(removals["removals"][1]["member"], "乙");
  EXPECT_EQ(removals["removals"][0]["message"], "早<br/>");  // a text, for textContent
  EXPECT_EQ(client_->Get("/api/removals").Json()["removals"].size(), 3u);
  // Zero, 5001, a non-number and a negative count are each refused with 400.
  for (const char* bad : {"0", "5001", "x", "-1"}) EXPECT_EQ(client_->Get(std::string("/api/removals?limit=") + bad).status, 400);
  RemovedRow shown;
  shown.member = L("丙");
  // A removal added through the model sets newestRemoval in the state to the id of the model's
  // newest removal.
  Model().AddRemoval(shown);
  EXPECT_EQ(client_->Get("/api/state").Json()["newestRemoval"], Model().Snapshot().removals[0].id);
}

TEST_F(ConsoleApiTest, MenuCommandsSearchAndQuestionsRunAsFromTheWindow) {
  AddGroups({"测试群"});
  Model().ReplaceMembers({{.number = "1",
                           .nick = L("老板"),
                           .groupNick = L("老板"),
                           .userName = "@boss",
                           .groupName = L("测试群"),
                           .groupId = "@@g0"},
                          {.number = "2",
                           .nick = L("张三"),
                           .groupNick = L("张三"),
                           .userName = "@z",
                           .groupName = L("测试群"),
                           .groupId = "@@g0"}});
  InvitationStore& store = *robot_->Context().store;
  store.InsertInvitation(L("老板"), L("新人1"), L("测试群"), "d");
  store.InsertInvitation(L("老板"), L("新人2"), L("测试群"), "d");
  // Two invitations by 老板 in 测试群, and 老板 ticked, so clearing the invitation counts finds 2 records
  // and the question says 共2条.
  const RowId boss = Model().Snapshot().members[0].id;
  ASSERT_EQ(
      client_->Post("/api/tick", Json{{"list", "members"}, {"id", boss}, {"ticked", true}}).status,
      200);

  // "清空邀请统计" asks first; the console shows the question and answers it.
  ASSERT_EQ(client_->Post("/api/command", Json{{"command", "清空邀请统计"}}).status, 200);
  Json question;
  ASSERT_TRUE(WaitFor([&] {
    question = client_->Get("/api/state").Json()["questions"];
    return question.size() == 1;
  }));
  EXPECT_NE(question[0]["text"].get<std::string>().find("共2条"), std::string::npos);
  // The robot stays busy while its question waits for an answer.
  EXPECT_TRUE(client_->Get("/api/state").Json()["busy"].get<bool>());
  const Json answer{{"id", question[0]["id"]}, {"yes", true}};
  ASSERT_EQ(client_->Post("/api/answer", answer).status, 200);
  // A question can be answered only once; the same id then answers 404.
  EXPECT_EQ(client_->Post("/api/answer", answer).status, 404);  // answered already
  // After a yes, the records are deleted on the robot's thread, so the test waits until the table
  // is empty and the robot is idle.
  ASSERT_TRUE(WaitFor([&] { return store.CountRows("邀请记录") == 0 && !robot_->OperatorBusy(); }));
  EXPECT_NE(Model().LogText().find(L("清空邀请统计：删除群【测试群】老板的邀请记录2条")),
            std::string::npos);
  EXPECT_TRUE(client_->Get("/api/state").Json()["questions"].empty());

  // "增加管理员" and the search.
  ASSERT_EQ(client_->Post("/api/command", Json{{"command", "增加管理员"}}).status, 200);
  // The command adds the ticked member, 老板, as an admin.
  ASSERT_TRUE(WaitFor([&] { return Model().Snapshot().admins.size() == 1; }));
  EXPECT_EQ(client_->Get("/api/state").Json()["admins"][0]["nick"], "老板");
  // The search text is stored as a setting, and the member list then narrows to the one match, 张三.
  ASSERT_EQ(client_->Post("/api/search", Json{{"text", "张"}}).status, 200);
  EXPECT_EQ(Model().CurrentSettings().Text(Setting::kSearchText), L("张"));
  ASSERT_TRUE(WaitFor([&] { return Model().Snapshot().members.size() == 1; }));
  EXPECT_EQ(client_->Get("/api/state").Json()["members"][0]["nick"], "张三");
}

TEST_F(ConsoleApiTest, TheChartIsTheCoresPictureOfTheRobotsCounts) {
  AddGroups({"测试群", "别的群"});
  Model().TickGroup(Model().Snapshot().groups[0].id, true);
  Model().TickGroup(Model().Snapshot().groups[1].id, true);
  service_.members["@@g0"] = {{"@a", "A", L("老板")}, {"@b", "B", L("甲")}};
  service_.memberData["@@g0"] = L("老板 甲 新人1 新人2");
  service_.members["@@g1"] = {{"@a", "A", L("老板")}};
  service_.memberData["@@g1"] = L("老板 新人3");
  const ChartDate today = Today();
  // Builds the stored time text for the day `before` days before today, at 8 o'clock.
  auto on = [&](int before) {
    const ChartDate day = DaysBefore(today, before);
    return L(std::to_string(day.year) + "年" + std::to_string(day.month) + "月" +
             std::to_string(day.day) + "日8时");
  };
  InvitationStore& store = *robot_->Context().store;
  store.InsertInvitation(L("老板"), L("新人1"), L("测试群"), on(0));
  store.InsertInvitation(L("甲"), L("新人2"), L("测试群"), on(3));
  store.InsertInvitation(L("老板"), L("新人3"), L("别的群"), on(3));
  const std::vector<ChartGroup> groups = {{"@@g0", L("测试群")}, {"@@g1", L("别的群")}};
  // With both groups, the chart counts two inviters, 老板 and 甲. The API's SVG must match byte for
  // byte what the chart code draws from the same store and service.
  const InvitationChart all = CountInvitationsForChart(store, &service_, groups, today, "");
  ASSERT_EQ(all.top.size(), 2u);
  EXPECT_EQ(client_->Get("/api/chart?group=all").body, InvitationChartSvg(all));
  // A single group is counted with its name, as the chart title shows it.
  const InvitationChart one =
      CountInvitationsForChart(store, &service_, {groups[1]}, today, L("别的群"));
  EXPECT_EQ(
      client_->Get("/api/chart?group=" + std::to_string(Model().Snapshot().groups[1].id)).body,
      InvitationChartSvg(one));
}

TEST_F(ConsoleApiTest, TheEventStreamTellsWhatChangedAndTheLogIsFetchedWhole) {
  std::mutex mutex;
  std::condition_variable arrived;
  std::string received;
  std::atomic<bool> done{false};
  // Reads the event stream on its own thread; the callback keeps the connection open until `done`
  // is set.
  std::thread reader([&] {
    httplib::Client client("127.0.0.1", console_->Port());
    client.set_read_timeout(30, 0);
    client.Get("/api/events", client_->Authorized(), [&](const char* data, size_t size) {
      std::lock_guard<std::mutex> lock(mutex);
      received.append(data, size);
      arrived.notify_all();
      return !done.load();
    });
  });
  // Waits up to 20 seconds for `text` to turn up anywhere in what the stream has sent so far.
  auto saw = [&](const std::string& text) {
    std::unique_lock<std::mutex> lock(mutex);
    return arrived.wait_for(lock, std::chrono::seconds(20),
                            [&] { return received.find(text) != std::string::npos; });
  };
  // The stream opens with a comment line, so the test knows the stream is up before any change is
  // made.
  ASSERT_TRUE(saw(": hello"));
  // The log offset before the new lines; asking from it returns exactly the lines logged after it.
  const size_t start = Json::parse(client_->Get("/api/log").body)["next"].get<size_t>();
  Model().Log(L("第一行<b>\r\n"));
  // A log event carries no text; the page fetches the lines from /api/log.
  EXPECT_TRUE(saw("event: log\ndata: {}\n\n"));
  Model().SetText(Setting::kLengthLimit, "50");
  EXPECT_TRUE(saw("event: state\n"));
  Model().Notice(L("建立数据库 & <i>"));
  // The notice comes as UTF-8 JSON text, not HTML-escaped, so "&" and "<i>" arrive as they are.
  EXPECT_TRUE(saw("event: notice\ndata: {\"text\":\"建立数据库 & <i>\"}\n\n"));
  Model().ShowQrPicture("\x89PNG...", true);
  // The qr event carries only a version number; the picture itself is fetched from /api/qr.
  EXPECT_TRUE(saw("event: qr\ndata: {\"version\":1}\n\n"));
  Model().Log(L("第二行\r\n"));
  // The page asks for the lines after what it has: each line once, in order.
  const Json log = client_->Get("/api/log?since=" + std::to_string(start)).Json();
  const std::string lines = log["text"].get<std::string>();
  // Each line starts with a prefix up to its first space. The substring runs from after that space
  // up to and including the first "\n", so it must be the first line exactly, with its "\r\n".
  EXPECT_EQ(lines.substr(lines.find(' ') + 1, lines.find('\n') - lines.find(' ')), "第一行<b>\r\n");
  EXPECT_NE(lines.find("第二行\r\n"), std::string::npos);
  // Asking from the returned `next` gives an empty text, so no line comes twice.
  EXPECT_EQ(
      client_->Get("/api/log?since=" + std::to_string(log["next"].get<size_t>())).Json()["text"],
      "");
  const Answer qr = client_->Get("/api/qr");
  EXPECT_EQ(qr.body, "\x89PNG...");
  EXPECT_EQ(qr.Header("Content-Type"), "image/png");

  // At most four streams at once; a fifth is told so.
  std::vector<std::thread> more;
  std::atomic<int> opened{0};
  // These streams together with the reader's make kMaxStreams open at once. Each callback returns
  // false on its first chunk, so each adds to `opened` once.
  for (int i = 0; i < ConsoleServer::kMaxStreams - 1; ++i) {
    more.emplace_back([&] {
      httplib::Client client("127.0.0.1", console_->Port());
      client.Get("/api/events", client_->Authorized(), [&](const char*, size_t) {
        ++opened;
        return false;  // hangs up after the greeting
      });
    });
  }
  for (std::thread& t : more) t.join();
  EXPECT_EQ(opened.load(), ConsoleServer::kMaxStreams - 1);
  done = true;
  // Setting `done` alone does not end the reader; a new log event makes its callback run again and
  // return false.
  Model().Log(L("结束\r\n"));  // wakes the first stream, whose reader then hangs up
  reader.join();
}

TEST_F(ConsoleApiTest, StopEndsAnOpenStream) {
  std::mutex mutex;
  std::condition_variable greeted;
  bool open = false;
  std::thread reader([&] {
    httplib::Client client("127.0.0.1", console_->Port());
    // The callback never returns false, so only the server can end this stream.
    client.Get("/api/events", client_->Authorized(), [&](const char*, size_t) {
      std::lock_guard<std::mutex> lock(mutex);
      open = true;
      greeted.notify_all();
      return true;  // never hangs up by itself
    });
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(greeted.wait_for(lock, std::chrono::seconds(20), [&] { return open; }));
  }
  // Stop has to close the open stream, or `reader.join()` would never return.
  console_->Stop();  // returns although the stream's reader would read on for ever
  reader.join();
  EXPECT_EQ(client_->Get("/api/state").status, 0);  // nobody listens any more
}

// What is wrong with the database is in the state the page shows, until it is mended.
TEST_F(ConsoleApiTest, TheDatabasesFaultIsInTheState) {
  // The fault text is returned in UTF-8, and it is empty again once it is cleared.
  EXPECT_EQ(client_->Get("/api/state").Json()["databaseFault"], "");
  Model().SetDatabaseFault(L("数据库.mdb 是空文件（0 字节）"));
  EXPECT_EQ(client_->Get("/api/state").Json()["databaseFault"], "数据库.mdb 是空文件（0 字节）");
  Model().SetDatabaseFault("");
  EXPECT_EQ(client_->Get("/api/state").Json()["databaseFault"], "");
}

}  // namespace
}  // namespace qunbot::testing
