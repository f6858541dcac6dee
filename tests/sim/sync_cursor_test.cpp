#include <nlohmann/json.hpp>
#include <optional>

#include "sim/sync_history.h"
#include "tests/sim/sim_fixture.h"

namespace qunbot::sim::testing {
namespace {

using nlohmann::json;
const std::string kCgi = "/cgi-bin/mmwebwx-bin/";

class SyncCursorTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    LogIn();
    group = scenario.groups[0];
  }
  // A sync whose key names `position` as its message cursor (no Key 1 at all when none).
  json SyncAt(std::optional<long long> position) {
    std::string list = "{\"Key\":2,\"Val\":651}";
    if (position) list = "{\"Key\":1,\"Val\":" + std::to_string(*position) + "}," + list;
    const std::string body = "{\"BaseRequest\":" + BaseRequest() + ",\"SyncKey\":{\"Count\":\"" +
                             (position ? "2" : "1") + "\",\"List\":[" + list + "]},\"rr\":-1728123456}";
    Fetched f = Post("wx.localhost", kCgi + "webwxsync?sid=" + sid + "&skey=" + skey + "&pass_ticket=" + passTicket,
                     body, CookieHeader());
    return json::parse(f.body, nullptr, false);
  }
  // The message texts of a reply without their sender prefix, each followed by ",".
  static std::string Texts(const json& reply) {
    std::string texts;
    for (const json& m : reply["AddMsgList"]) {
      const std::string content = m["Content"];
      texts += content.substr(content.find("<br/>") + 5) + ",";
    }
    return texts;
  }
  static long long Cursor(const json& reply) {
    for (const json& pair : reply["SyncKey"]["List"]) {
      if (pair["Key"] == 1) return pair["Val"];
    }
    return -1;
  }
  bool SyncCheckWaiting(const std::string& synckey) {
    return Get("webpush.wx.localhost", kCgi + "synccheck?r=1&skey=" + skey + "&sid=" + sid + "&uin=" + uin +
                                           "&deviceid=e1&synckey=" + synckey + "&_=2",
               CookieHeader()).body.find("selector:\"2\"") != std::string::npos;
  }
  std::string group;
};

TEST_F(SyncCursorTest, AKeyGetsTheMessagesAfterItAndAnOldKeyGetsThemAgain) {
  for (const char* text : {"a", "b", "c"}) sim.InjectText(group, scenario.friends[0], text);
  struct Case {
    std::optional<long long> key;
    const char* texts;
    long long cursor;
  } cases[] = {
      {650, "a,b,c,", 653},    // the key init handed out
      {653, "", 653},          // up to date
      {650, "a,b,c,", 653},    // an old key, again
      {651, "b,c,", 653},      // a key in between
      {651, "b,c,", 653},      // the same key twice (overlapping calls)
      {std::nullopt, "b,c,", 653},  // no cursor: from the acknowledged position (651, the last key sent)
      {std::nullopt, "", 653},      // … which that answer acknowledged
      {99999, "", 653},        // a key from the future counts as the newest
  };
  for (const Case& c : cases) {
    json reply = SyncAt(c.key);
    EXPECT_EQ(Texts(reply), c.texts) << c.key.value_or(-1);
    EXPECT_EQ(Cursor(reply), c.cursor) << c.key.value_or(-1);
  }
  // Every delivery is recorded by MsgId: a, b and c twice or more, in order of delivery.
  std::vector<std::string> delivered = sim.DeliveredMsgIds();
  ASSERT_EQ(delivered.size(), 3u + 3 + 2 + 2 + 2);
  EXPECT_EQ(delivered[0], delivered[3]);
  EXPECT_EQ(delivered[1], delivered[6]);
  EXPECT_NE(delivered[0], delivered[1]);
  json read = json::parse(Get("wx.localhost", "/sim/sync").body);
  EXPECT_EQ(read["delivered"], delivered);
  EXPECT_EQ(read["head"], 653);
}

TEST_F(SyncCursorTest, TheAcknowledgedRecordFollowsTheKeysSent) {
  for (const char* text : {"a", "b", "c"}) sim.InjectText(group, scenario.friends[0], text);
  EXPECT_EQ(sim.PendingMessages(), 3u);
  EXPECT_EQ(Texts(SyncAt(650)), "a,b,c,");
  EXPECT_EQ(sim.PendingMessages(), 0u);  // answered …
  EXPECT_EQ(sim.Cursor().answered, 653);
  EXPECT_EQ(sim.Cursor().acknowledged, 650);  // … but no key has confirmed them yet
  SyncAt(653);
  EXPECT_EQ(sim.Cursor().acknowledged, 653);
  EXPECT_FALSE(SyncCheckWaiting("1_653%7C2_651"));
  EXPECT_TRUE(SyncCheckWaiting("1_651%7C2_651"));

  SyncAt(651);  // back: the client says it has seen only "a"
  EXPECT_EQ(sim.Cursor().acknowledged, 651);
  EXPECT_EQ(sim.Cursor().answered, 653);
  // A fresh init resumes from there, so nothing unconfirmed is skipped.
  json init = json::parse(Post("wx.localhost", kCgi + "webwxinit?r=1&lang=zh_CN&pass_ticket=" + passTicket,
                               "{\"BaseRequest\":" + BaseRequest() + "}", CookieHeader()).body);
  EXPECT_EQ(Cursor(init), 651);
  EXPECT_EQ(Texts(SyncAt(Cursor(init))), "b,c,");

  // A refused sync (error Ret) leaves the record alone; a broken answer still moves it.
  SyncAt(653);
  sim.AddFault(Fault{FaultKind::kErrorRet, "webwxsync", "", 1, 0, 1});
  SyncAt(650);
  EXPECT_EQ(sim.Cursor().acknowledged, 653);
  sim.AddFault(Fault{FaultKind::kTruncatedJson, "webwxsync", "", 1, 0, 1});
  SyncAt(652);
  EXPECT_EQ(sim.Cursor().acknowledged, 652);
}

TEST(SyncHistoryTest, KeepsTheNewestUpToItsBound) {
  SyncHistory history(3, 650);
  for (int i = 1; i <= 5; ++i) history.Add(Json{{"MsgId", std::to_string(i)}});
  EXPECT_EQ(history.Head(), 655);
  EXPECT_EQ(history.Kept(), 3u);
  SyncHistory::Batch fromStart = history.After(650);  // older than the history: what is still kept
  ASSERT_EQ(fromStart.messages.size(), 3u);
  EXPECT_EQ((*fromStart.messages[0])["MsgId"], "3");
  EXPECT_EQ(fromStart.last, 655);
  EXPECT_EQ(history.Waiting(), 3u);
  history.MarkAnswered(654);
  EXPECT_EQ(history.Waiting(), 1u);
  history.MarkAnswered(652);  // an older answer does not move it back
  EXPECT_EQ(history.Answered(), 654);
  history.Acknowledge(653);
  history.Acknowledge(651);  // the acknowledged record does
  EXPECT_EQ(history.Acknowledged(), 651);
  history.Acknowledge(700);
  EXPECT_EQ(history.Acknowledged(), 655);
  EXPECT_EQ(history.After(655).last, 655);
  EXPECT_TRUE(history.After(655).messages.empty());
}

TEST(SyncHistoryTest, ReadsKeyOneOfEitherForm) {
  struct Case {
    std::string text;
    std::optional<long long> position;
  } cases[] = {
      {"1_650|2_651|3_652|1000_1500", 650}, {"2_651|1_7", 7}, {"1000_1500|10_3", std::nullopt},
      {"", std::nullopt},                    {"1_", std::nullopt}, {"1_12x", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(MessagePositionOf(c.text), c.position) << c.text;
  EXPECT_EQ(MessagePositionOf(Json::parse(R"({"Count":"2","List":[{"Key":2,"Val":1},{"Key":1,"Val":9}]})")), 9);
  EXPECT_EQ(MessagePositionOf(Json::parse(R"({"Count":"0","List":[]})")), std::nullopt);
  EXPECT_EQ(MessagePositionOf(Json()), std::nullopt);
}

}  // namespace
}  // namespace qunbot::sim::testing
