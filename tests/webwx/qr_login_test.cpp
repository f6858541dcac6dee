/*
 * Drives the QR-code login of WebWxClient against the SimTest simulator and checks both the
 * recorded requests and the session they leave. GetLoginQrCode fetches the start page, the login
 * script and the picture. WaitForScan then returns 0 while nothing has happened, 1 after a scan
 * and 2 after confirmation. CompleteLogin follows the redirect and fills the tickets. The
 * simulator's ScanQrCode, ConfirmLogin and RefuseLogin change the service side between polls, and
 * ClearRecords limits each check to one step's requests.
 */
#include <gtest/gtest.h>

#include <regex>

#include "tests/webwx/sim_fixture.h"

namespace qunbot {
namespace {

using QrLoginTest = SimTest;

TEST_F(QrLoginTest, FetchesTheCodeThenPollsAndCompletesTheLogin) {
  std::string picture = client_->GetLoginQrCode();
  EXPECT_FALSE(picture.empty());
  std::vector<sim::RecordedRequest> requests = sim_->Requests();
  // Exactly three requests in order: the start page on the web host, the login script with a
  // 13-digit stamp, then the picture named by the uuid the session now holds.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].url, "https://" + Host("wx.localhost") + "/");
  // The start page is fetched before any cookie exists, while the picture request already sends
  // the session's jar.
  EXPECT_EQ(HeaderValue(requests[0], "Cookie"), "");
  EXPECT_TRUE(HasHeaderLine(requests[0], "Referer: https://" + Host("wx.localhost") + "/"));
  EXPECT_TRUE(HasHeaderLine(requests[0], "Accept-Language: zh-cn"));
  EXPECT_TRUE(std::regex_match(
      requests[1].url,
      std::regex("https://" + std::regex_replace(Host("login.wx.localhost"), std::regex("\\."), "\\.") +
                 "/jslogin\\?appid=wx782c26e4c19acffb&redirect_uri=https%3A%2F%2F" +
                 std::regex_replace(Host("wx2.localhost"), std::regex("\\."), "\\.") +
                 "%2Fcgi-bin%2Fmmwebwx-bin%2Fwebwxnewloginpage&fun=new&lang=zh_CN&_=[0-9]{13}")))
      << requests[1].url;
  const WebWxSession session = client_->Session();
  ASSERT_FALSE(session.uuid.empty());
  EXPECT_EQ(requests[2].url, "https://" + Host("login.weixin.localhost") + "/qrcode/" + session.uuid);
  EXPECT_EQ(HeaderValue(requests[2], "Cookie"), session.CookieJar);

  // Nothing yet, then scanned (with the avatar), then confirmed.
  sim_->ClearRecords();
  std::string avatar;
  EXPECT_EQ(client_->WaitForScan(avatar), 0);
  sim::RecordedRequest poll = OnlyRequestTo("/cgi-bin/mmwebwx-bin/login?");
  EXPECT_TRUE(std::regex_match(
      poll.url, std::regex(".*/cgi-bin/mmwebwx-bin/login\\?loginicon=true&uuid=" + session.uuid +
                           "&tip=0&r=-1722694480&_=[0-9]{13}")))
      << poll.url;
  EXPECT_TRUE(HasHeaderLine(poll, "Referer: https://" + Host("wx2.localhost") + "/"));
  sim_->ScanQrCode();
  EXPECT_EQ(PollUntilChange(avatar), 1);
  EXPECT_EQ(avatar, sim_->AvatarBytes());
  sim_->ConfirmLogin();
  EXPECT_EQ(PollUntilChange(avatar), 2);
  WebWxSession redirected = client_->Session();
  EXPECT_EQ(redirected.WebHost, Host("wx.localhost"));
  EXPECT_EQ(redirected.PushHost, Host("webpush.wx.localhost"));
  // The web and push hosts come from the confirmed redirect, here the primary pair, and
  // CompleteLogin must fetch exactly that redirect URI.
  EXPECT_EQ(redirected.redirect_uri.rfind("https://" + Host("wx.localhost") + "/", 0), 0u);

  sim_->ClearRecords();
  ASSERT_TRUE(client_->CompleteLogin());
  EXPECT_EQ(OnlyRequestTo("webwxnewloginpage").url, redirected.redirect_uri);
  WebWxSession in = client_->Session();
  EXPECT_EQ(in.wxuin, "1234567890");
  for (const std::string* field : {&in.skey, &in.wxsid, &in.pass_ticket, &in.webwx_data_ticket}) {
    EXPECT_FALSE(field->empty());
  }
  // The data ticket must also be in the cookie jar, which later requests send.
  EXPECT_NE(in.CookieJar.find("webwx_data_ticket=" + in.webwx_data_ticket), std::string::npos);
}

TEST_F(QrLoginTest, RedirectToTheSecondaryHostPicksTheSecondaryPushHost) {
  sim::Options options;
  options.redirectToSecondary = true;
  StartSim(options);
  client_->GetLoginQrCode();
  sim_->ScanQrCode();
  sim_->ConfirmLogin();
  ASSERT_TRUE(PollUntil(2));
  EXPECT_EQ(client_->Session().WebHost, Host("wx2.localhost"));
  EXPECT_EQ(client_->Session().PushHost, Host("webpush.wx2.localhost"));
}

TEST_F(QrLoginTest, UnknownPollCodesAndFailedPollsMeanNothingYet) {
  client_->GetLoginQrCode();
  // Poll codes 400, 0 and 500 and a dropped connection all read as 0: the avatar stays as given
  // and no redirect URI is stored.
  for (int code : {400, 0, 500}) {
    sim_->AddFault(FaultOn(sim::FaultKind::kErrorRet, "/mmwebwx-bin/login", code));
    std::string avatar = "untouched";
    EXPECT_EQ(client_->WaitForScan(avatar), 0) << code;
    EXPECT_EQ(avatar, "untouched");
  }
  sim_->AddFault(FaultOn(sim::FaultKind::kDrop, "/mmwebwx-bin/login"));
  std::string avatar;
  EXPECT_EQ(client_->WaitForScan(avatar), 0);
  EXPECT_TRUE(client_->Session().redirect_uri.empty());
}

TEST_F(QrLoginTest, RefusedLoginLeavesTheTicketsAlone) {
  // A full login comes first so there are tickets to keep; the second login is refused with 1203
  // at the last step.
  LogIn();
  const WebWxSession before = client_->Session();
  client_->GetLoginQrCode();
  sim_->ScanQrCode();
  sim_->ConfirmLogin();
  ASSERT_TRUE(PollUntil(2));
  sim_->RefuseLogin(1203);
  EXPECT_FALSE(client_->CompleteLogin());
  const WebWxSession after = client_->Session();
  EXPECT_EQ(after.skey, before.skey);
  EXPECT_EQ(after.wxsid, before.wxsid);
  EXPECT_EQ(after.wxuin, before.wxuin);
  EXPECT_EQ(after.pass_ticket, before.pass_ticket);
  EXPECT_EQ(after.webwx_data_ticket, before.webwx_data_ticket);
}

}  // namespace
}  // namespace qunbot
