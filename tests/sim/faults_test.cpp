/*
 * Checks the simulator's fault injection on the send-message endpoint after a login. Each fault
 * kind shapes only the next matching answer, and a path for another endpoint leaves sends
 * untouched. A count limits how many answers a fault shapes, and a count of 0 lasts until the
 * faults are cleared. The upload refusal still lets the OPTIONS pre-request through.
 */
#include <nlohmann/json.hpp>

#include "tests/sim/sim_fixture.h"

namespace qunbot::sim::testing {
namespace {

const std::string kCgi = "/cgi-bin/mmwebwx-bin/";

// Empty path and method match any request; the default count of 1 shapes a single answer.
Fault MakeFault(FaultKind kind, const std::string& path = "", const std::string& method = "", int ret = 1,
                int delayMs = 0, int count = 1) {
  Fault fault;
  fault.kind = kind;
  fault.pathContains = path;
  fault.method = method;
  fault.ret = ret;
  fault.delayMs = delayMs;
  fault.count = count;
  return fault;
}

class FaultTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    LogIn();
  }
  // Posts one text message from the own user to the first scenario group, carrying the login's
  // pass ticket, BaseRequest and cookies.
  Fetched Send() {
    return Post("wx.localhost", kCgi + "webwxsendmsg?pass_ticket=" + passTicket,
                "{\"BaseRequest\":" + BaseRequest() + ",\"Msg\":{\"Type\":1,\"Content\":\"x\",\"FromUserName\":\"" +
                    scenario.ownUserName + "\",\"ToUserName\":\"" + scenario.groups[0] +
                    "\",\"LocalID\":\"1\",\"ClientMsgId\":\"1\"},\"Scene\":0}",
                CookieHeader());
  }
};

TEST_F(FaultTest, EachKnobShapesTheNextMatchingAnswerOnly) {
  // The unfaulted body is kept so the truncated answer can be compared against it.
  const std::string normal = Send().body;
  ASSERT_NE(normal.find("{\n\"Ret\": 0"), std::string::npos);
  // Records are cleared so the final count covers only the cases and the last send.
  sim.ClearRecords();

  struct Case {
    Fault fault;
    bool transportOk;
    std::function<void(const std::string&)> check;
  };
  const Case cases[] = {
      {MakeFault(FaultKind::kErrorRet, "webwxsendmsg", "", 1205), true,
       [](const std::string& b) { EXPECT_EQ(b.rfind("{\n\"BaseResponse\": {\n\"Ret\": 1205,", 0), 0u) << b; }},
      {MakeFault(FaultKind::kMalformedJson, "webwxsendmsg"), true,
       [](const std::string& b) {
         // Malformed JSON must fail to parse; with exceptions off, parse returns a discarded
         // value.
         EXPECT_TRUE(nlohmann::json::parse(b, nullptr, false).is_discarded()) << b;
       }},
      {MakeFault(FaultKind::kTruncatedJson), true,
       [&](const std::string& b) { EXPECT_EQ(b, normal.substr(0, b.size())); EXPECT_LT(b.size(), normal.size()); }},
      {MakeFault(FaultKind::kDrop, "webwxsendmsg"), false, [](const std::string&) {}},
      {MakeFault(FaultKind::kDelay, "webwxsendmsg", "", 0, 50), true,
       [&](const std::string& b) { EXPECT_NE(b.find("{\n\"Ret\": 0"), std::string::npos); }},
      {MakeFault(FaultKind::kErrorRet, "webwxsync"), true,  // another path: no effect here
       [&](const std::string& b) { EXPECT_NE(b.find("{\n\"Ret\": 0"), std::string::npos); }},
  };
  for (const Case& c : cases) {
    // Faults are cleared before each case so only that case's fault is active.
    sim.ClearFaults();
    sim.AddFault(c.fault);
    Fetched f = Send();
    // A dropped answer fails at transport level; every other kind still returns a reply.
    EXPECT_EQ(f.ok, c.transportOk) << static_cast<int>(c.fault.kind);
    c.check(f.body);
  }
  sim.ClearFaults();
  EXPECT_NE(Send().body.find("{\n\"Ret\": 0"), std::string::npos);
  // Every request was recorded, the dropped one included.
  EXPECT_EQ(sim.Requests().size(), std::size(cases) + 1);
}

TEST_F(FaultTest, CountsAndTheRefusedUpload) {
  // A count of 2 shapes the next two sends with Ret 3; the third send is normal again.
  sim.AddFault(MakeFault(FaultKind::kErrorRet, "webwxsendmsg", "POST", 3, 0, 2));
  EXPECT_EQ(Between(Send().body, "\"Ret\": ", ","), "3");
  EXPECT_EQ(Between(Send().body, "\"Ret\": ", ","), "3");
  EXPECT_EQ(Between(Send().body, "\"Ret\": ", ","), "0");

  sim.AddFault(MakeFault(FaultKind::kErrorRet, "synccheck", "", 1100, 0, 0));  // until cleared
  for (int i = 0; i < 3; ++i) {
    // The synccheck fault also matches on the secondary push host and answers retcode 1100 on
    // every call.
    EXPECT_EQ(Get("webpush.wx2.localhost", kCgi + "synccheck?skey=" + skey, CookieHeader()).body,
              "window.synccheck={retcode:\"1100\",selector:\"0\"}");
  }

  sim.AddFault(MakeFault(FaultKind::kRefuseUpload));
  // The pre-request still passes; the upload is refused whatever it holds.
  EXPECT_EQ(Fetch(sim.CaFile(), "OPTIONS", Url("file.wx.localhost", kCgi + "webwxuploadmedia?f=json")).status, 200);
  Fetched refused = Post("file.wx.localhost", kCgi + "webwxuploadmedia?f=json", "anything",
                         {"Content-Type: multipart/form-data; boundary=x"});
  EXPECT_EQ(refused.body.find("{\n\"Ret\": 0"), std::string::npos);
  // The refused upload answers Ret 1 and never Ret 0.
  EXPECT_NE(refused.body.find("{\n\"Ret\": 1,"), std::string::npos);
}

}  // namespace
}  // namespace qunbot::sim::testing
