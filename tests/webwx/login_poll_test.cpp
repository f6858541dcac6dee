/*
 * Checks ReadLoginPoll, which reads a login poll reply into a result and the matching web and push
 * hosts, and CookieValue's lookup of one cookie in a jar. Result 2 needs code 200 with an https
 * redirect to a plain host name; 201 gives 1 with an avatar; any other reply gives 0 with empty
 * hosts.
 */
#include <gtest/gtest.h>

#include "webwx/login_poll.h"
#include "webwx/webwx_client.h"

namespace qunbot {
namespace {

// The push host is chosen by the redirect's host: wx.localhost:8443, the primary web host, gets
// push1, while wx2.localhost gets the secondary push2.
ServiceConfig Hosts() {
  ServiceConfig config = DefaultServiceConfig();
  config.PrimaryWebHost = "wx.localhost:8443";
  config.PrimaryPushHost = "push1.localhost:8443";
  config.SecondaryPushHost = "push2.localhost:8443";
  return config;
}

TEST(LoginPollTest, ReadsTheCodeAndWhatComesWithIt) {
  struct Case {
    const char* reply;
    int result;
    const char* web_host;
    const char* push_host;
  } cases[] = {
      {"window.code=408;", 0, "", ""},
      {"window.code= 408 ;", 0, "", ""},
      {"window.code=500;", 0, "", ""},
      {"window.code=0;", 0, "", ""},
      {"window.code=20x;", 0, "", ""},
      {"nothing here", 0, "", ""},
      {"", 0, "", ""},
      {"window.code=200;\nwindow.redirect_uri=\"https://wx.localhost:8443/cgi-bin/x?ticket=1\";", 2,
       "wx.localhost:8443", "push1.localhost:8443"},
      {"window.code=200;\nwindow.redirect_uri=\"https://wx2.localhost/cgi-bin/x?ticket=1\";", 2,
       "wx2.localhost", "push2.localhost:8443"},
      // Tickets never travel in the clear or to something that is not a host name.
      {"window.code=200;\nwindow.redirect_uri=\"http://wx.localhost:8443/cgi-bin/x\";", 0, "", ""},
      {"window.code=200;\nwindow.redirect_uri=\"https://me@evil.localhost/cgi-bin/x\";", 0, "", ""},
      {"window.code=200;", 0, "", ""},
  };
  for (const Case& c : cases) {
    LoginPollOutcome outcome = ReadLoginPoll(c.reply, Hosts());
    EXPECT_EQ(outcome.result, c.result) << c.reply;
    EXPECT_EQ(outcome.WebHost, c.web_host) << c.reply;
    EXPECT_EQ(outcome.PushHost, c.push_host) << c.reply;
  }
}

TEST(LoginPollTest, ScannedReplyCarriesTheAvatar) {
  LoginPollOutcome outcome =
      ReadLoginPoll("window.code=201;window.userAvatar='data:img/jpg;base64,aGVs\r\nbG8=';", Hosts());
  EXPECT_EQ(outcome.result, 1);
  EXPECT_EQ(outcome.picture, "hello");
  EXPECT_TRUE(outcome.redirect_uri.empty());
}

TEST(LoginPollTest, DataTicketIsReadFromTheJarWhereverItStands) {
  // A cookie name must match whole: "xwebwx_data_ticket" does not count, and a value comes back
  // still percent-encoded.
  EXPECT_EQ(WebWxClient::CookieValue("a=1; webwx_data_ticket=T%2Bx", "webwx_data_ticket"), "T%2Bx");
  EXPECT_EQ(WebWxClient::CookieValue("webwx_data_ticket=first; b=2", "webwx_data_ticket"), "first");
  EXPECT_EQ(WebWxClient::CookieValue("xwebwx_data_ticket=no", "webwx_data_ticket"), "");
  EXPECT_EQ(WebWxClient::CookieValue("", "webwx_data_ticket"), "");
}

}  // namespace
}  // namespace qunbot
