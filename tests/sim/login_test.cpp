/*
 * Walks the simulator's login flow over HTTPS. The root page sets cookies, jslogin hands out a
 * code id, and the poll answers 408, 201 and 200 as the code is scanned and confirmed. Following
 * the redirect ticket completes the login with skey, pass ticket and session cookies, and the same
 * ticket cannot be used twice. Further tests cover a refused login, bad or expired credentials
 * answering 1101, and the auto-login option, which scans and confirms each new code without help.
 */
#include "tests/sim/sim_fixture.h"

namespace qunbot::sim::testing {
namespace {

// The poll path; the code id is appended to it.
const std::string kPoll = "/cgi-bin/mmwebwx-bin/login?loginicon=true&tip=0&r=-1722694480&_=1&uuid=";

TEST_F(SimTest, LoginFlowAnswersEachPhaseInTheServiceLayout) {
  Fetched root = Get("wx.localhost", "/");
  EXPECT_EQ(root.status, 200);
  EXPECT_NE(root.Cookies(), "");

  std::string js = Get("login.wx.localhost", "/jslogin?appid=wx782c26e4c19acffb&redirect_uri=x&fun=new&lang=zh_CN&_=1").body;
  std::string id = Between(js, "window.QRLogin.uuid = \"", "\"");
  ASSERT_FALSE(id.empty());
  Fetched qr = Get("login.weixin.localhost", "/qrcode/" + id);
  // The QR code answer begins with the PNG file signature.
  EXPECT_EQ(qr.body.substr(0, 4), "\x89PNG");

  // Before a scan the poll answers 408.
  EXPECT_EQ(Get("login.wx.localhost", kPoll + id).body, "window.code=408;");
  sim.ScanQrCode();
  std::string scanned = Get("login.wx.localhost", kPoll + id).body;
  // After the scan, 201 comes with the avatar as a base64 data URL closed by the quote and
  // semicolon checked below.
  EXPECT_EQ(scanned.rfind("window.code=201;window.userAvatar='data:img/jpg;base64,", 0), 0u) << scanned;
  EXPECT_EQ(scanned.substr(scanned.size() - 2), "';");
  sim.ConfirmLogin();
  std::string confirmed = Get("login.wx.localhost", kPoll + id).body;
  // On confirmation, 200 comes with a redirect to the primary web host, including its port,
  // carrying the login ticket.
  EXPECT_EQ(confirmed.rfind("window.code=200;\nwindow.redirect_uri=\"https://" + sim.HostWithPort("wx.localhost") +
                                "/cgi-bin/mmwebwx-bin/webwxnewloginpage?ticket=",
                            0),
            0u)
      << confirmed;
  // An unknown code id answers 400.
  EXPECT_EQ(Get("login.wx.localhost", kPoll + "other").body, "window.code=400;");

  Fetched done = Fetch(sim.CaFile(), "GET", Between(confirmed, "redirect_uri=\"", "\""));
  EXPECT_EQ(done.body.rfind("<error><ret>0</ret><message></message><skey>@crypt_", 0), 0u) << done.body;
  EXPECT_NE(done.body.find("</pass_ticket><isgrayscale>1</isgrayscale></error>"), std::string::npos);
  // The pass ticket comes percent-encoded, with at least one % in it.
  EXPECT_NE(Between(done.body, "<pass_ticket>", "</pass_ticket>").find('%'), std::string::npos);
  std::string cookies = done.Cookies();
  for (const char* name : {"wxuin=", "wxsid=", "webwx_data_ticket=", "webwx_auth_ticket="}) {
    EXPECT_NE(cookies.find(name), std::string::npos) << name;
  }
  // Following the redirect moves the phase to logged in and sets all four session cookies.
  EXPECT_EQ(sim.Phase(), LoginPhase::kLoggedIn);
  // The ticket of a completed login does not serve twice.
  EXPECT_EQ(Between(Fetch(sim.CaFile(), "GET", Between(confirmed, "redirect_uri=\"", "\"")).body, "<ret>", "</ret>"), "1");
}

TEST_F(SimTest, RefusedLoginAnswersItsRetAndWaitsAgain) {
  std::string js = Get("login.wx.localhost", "/jslogin?appid=wx782c26e4c19acffb&redirect_uri=x&fun=new&lang=zh_CN&_=1").body;
  std::string id = Between(js, "window.QRLogin.uuid = \"", "\"");
  // The refusal is set before confirmation, so the redirect answers ret 1203 with no skey and no
  // cookies.
  sim.RefuseLogin(1203);
  sim.ConfirmLogin();
  std::string redirect = Between(Get("login.wx.localhost", kPoll + id).body, "redirect_uri=\"", "\"");
  Fetched refused = Fetch(sim.CaFile(), "GET", redirect);
  EXPECT_EQ(Between(refused.body, "<ret>", "</ret>"), "1203");
  EXPECT_EQ(refused.body.find("<skey>"), std::string::npos);
  EXPECT_EQ(refused.Cookies(), "");
  // After the refusal, the same code id is back to waiting for a scan.
  EXPECT_EQ(Get("login.wx.localhost", kPoll + id).body, "window.code=408;");
}

TEST_F(SimTest, StaleOrMissingTicketsAreRefused) {
  LogIn();
  const std::string init = "/cgi-bin/mmwebwx-bin/webwxinit?r=-1747024806&lang=zh_CN&pass_ticket=";
  const std::string goodBody = "{\"BaseRequest\":" + BaseRequest(false) + "}";
  auto ret = [](const Fetched& f) { return Between(f.body, "\"Ret\": ", ","); };
  // A matching pass ticket, skey and cookies give Ret 0.
  EXPECT_EQ(ret(Post("wx.localhost", init + passTicket, goodBody, CookieHeader())), "0");
  // The secondary web host serves the same session.
  EXPECT_EQ(ret(Post("wx2.localhost", init + passTicket, goodBody, CookieHeader())), "0");

  struct Case {
    const char* what;
    std::string ticket;
    std::string body;
    std::vector<std::string> headers;
  };
  std::string wrongSkey = goodBody;
  // Swaps only the skey inside the BaseRequest, leaving the rest of the body valid.
  wrongSkey.replace(wrongSkey.find(skey), skey.size(), "@crypt_0_0");
  const Case cases[] = {
      {"wrong pass_ticket", "x" + passTicket, goodBody, CookieHeader()},
      {"wrong skey", passTicket, wrongSkey, CookieHeader()},
      {"no cookie", passTicket, goodBody, {}},
      {"no BaseRequest", passTicket, "{}", CookieHeader()},
  };
  // Each case spoils one credential, and every one must answer Ret 1101.
  for (const Case& c : cases) EXPECT_EQ(ret(Post("wx.localhost", init + c.ticket, c.body, c.headers)), "1101") << c.what;

  // After the session expires, both init and synccheck answer 1101.
  sim.ExpireSession();
  EXPECT_EQ(ret(Post("wx.localhost", init + passTicket, goodBody, CookieHeader())), "1101");
  Fetched check = Get("webpush.wx.localhost", "/cgi-bin/mmwebwx-bin/synccheck?skey=" + skey + "&sid=" + sid + "&uin=" + uin,
                      CookieHeader());
  EXPECT_EQ(check.body, "window.synccheck={retcode:\"1101\",selector:\"0\"}");
  // A host that does not serve a path answers 404.
  EXPECT_EQ(Get("wx.localhost", "/jslogin?appid=wx782c26e4c19acffb").status, 404);
}

// With autoLogin, the first poll of each fresh code already reports 201 and the second reports
// 200. Each round's ticket completes its own login with ret 0.
TEST(AutoLogin, PlaysThePhoneForEachNewCode) {
  Options options;
  options.autoLogin = true;
  ChatSim sim(options);
  ASSERT_TRUE(sim.Start());
  auto get = [&](const std::string& host, const std::string& path) {
    return Fetch(sim.CaFile(), "GET", "https://" + sim.HostWithPort(host) + path).body;
  };
  for (int round = 0; round < 2; ++round) {
    std::string js = get("login.wx.localhost", "/jslogin?appid=wx782c26e4c19acffb&redirect_uri=x&fun=new&lang=zh_CN&_=1");
    std::string id = Between(js, "window.QRLogin.uuid = \"", "\"");
    // The first 16 characters hold the whole "window.code=NNN;" prefix, so only the code is
    // compared.
    EXPECT_EQ(get("login.wx.localhost", kPoll + id).substr(0, 16), "window.code=201;");
    std::string confirmed = get("login.wx.localhost", kPoll + id);
    ASSERT_EQ(confirmed.substr(0, 16), "window.code=200;");
    std::string done = Fetch(sim.CaFile(), "GET", Between(confirmed, "redirect_uri=\"", "\"")).body;
    EXPECT_EQ(Between(done, "<ret>", "</ret>"), "0");
  }
}

}  // namespace
}  // namespace qunbot::sim::testing
