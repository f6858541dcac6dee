// A started simulator with the default scenario, and a login done over HTTPS as a client would do it.
#ifndef QUNBOT_TESTS_SIM_SIM_FIXTURE_H_
#define QUNBOT_TESTS_SIM_SIM_FIXTURE_H_

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "sim/chat_sim.h"
#include "tests/sim/https_fetch.h"

namespace qunbot::sim::testing {

// Returns the text between the first `left` and the next `right` after it. It returns "" when
// either is missing, which looks the same as an empty match, so callers assert that the result is
// non-empty.
inline std::string Between(const std::string& text, const std::string& left, const std::string& right) {
  std::size_t at = text.find(left);
  if (at == std::string::npos) return "";
  at += left.size();
  std::size_t end = text.find(right, at);
  return end == std::string::npos ? "" : text.substr(at, end - at);
}

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scenario is seeded before Start, so the server runs with its accounts, groups and
    // friends already in place.
    scenario = sim.SeedDefaultScenario();
    ASSERT_TRUE(sim.Start());
  }

  std::string Url(const std::string& host, const std::string& pathAndQuery) const {
    // HostWithPort maps the virtual host name to the simulator's listening address, and requests
    // go over HTTPS.
    return "https://" + sim.HostWithPort(host) + pathAndQuery;
  }
  Fetched Get(const std::string& host, const std::string& path, const std::vector<std::string>& headers = {}) {
    // Every fetch checks the server against the simulator's own CA file.
    return Fetch(sim.CaFile(), "GET", Url(host, path), headers);
  }
  Fetched Post(const std::string& host, const std::string& path, const std::string& body,
               const std::vector<std::string>& headers = {}) {
    return Fetch(sim.CaFile(), "POST", Url(host, path), headers, body);
  }
  // Control requests post JSON to wx.localhost with no cookie.
  Fetched Control(const std::string& path, const nlohmann::json& body = nlohmann::json::object()) {
    return Post("wx.localhost", path, body.dump());
  }

  // QR code, scan, confirm and completion; fills the tickets and the cookie jar.
  void LogIn() {
    std::string js = Get("login.wx.localhost", "/jslogin?appid=wx782c26e4c19acffb&redirect_uri=x&fun=new&lang=zh_CN&_=1").body;
    uuid = Between(js, "window.QRLogin.uuid = \"", "\"");
    ASSERT_FALSE(uuid.empty()) << js;
    // Confirming before the poll lets that single poll already find the redirect.
    sim.ConfirmLogin();
    std::string poll = Get("login.wx.localhost", "/cgi-bin/mmwebwx-bin/login?loginicon=true&uuid=" + uuid + "&tip=0").body;
    std::string redirect = Between(poll, "redirect_uri=\"", "\"");
    ASSERT_FALSE(redirect.empty()) << poll;
    // The redirect is a full URL, so it is fetched without Url().
    Fetched done = Fetch(sim.CaFile(), "GET", redirect);
    ASSERT_EQ(Between(done.body, "<ret>", "</ret>"), "0") << done.body;
    skey = Between(done.body, "<skey>", "</skey>");
    sid = Between(done.body, "<wxsid>", "</wxsid>");
    uin = Between(done.body, "<wxuin>", "</wxuin>");
    passTicket = Between(done.body, "<pass_ticket>", "</pass_ticket>");
    jar = done.Cookies();
    // The ";" appended to the jar lets the last cookie be cut out as well.
    dataTicket = Between(jar + ";", "webwx_data_ticket=", ";");
  }

  // With false, Uin is sent as a quoted string, as the init request in the session tests does.
  std::string BaseRequest(bool uinAsNumber = true) const {
    std::string u = uinAsNumber ? uin : "\"" + uin + "\"";
    return "{\"Uin\":" + u + ",\"Sid\":\"" + sid + "\",\"Skey\":\"" + skey + "\",\"DeviceID\":\"e123456789012345\"}";
  }
  std::vector<std::string> CookieHeader() const { return {"Cookie: " + jar}; }

  ChatSim sim;
  DefaultScenario scenario;
  std::string uuid, skey, sid, uin, passTicket, jar, dataTicket;
};

}  // namespace qunbot::sim::testing

#endif  // QUNBOT_TESTS_SIM_SIM_FIXTURE_H_
