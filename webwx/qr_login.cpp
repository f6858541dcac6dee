// The QR-code login: fetching the code, polling for the scan, completing the login.
#include "net/http_session.h"
#include "net/text_helpers.h"
#include "webwx/login_poll.h"
#include "webwx/protocol_parts.h"
#include "webwx/webwx_client.h"

namespace qunbot {
namespace {

constexpr const char* kAppId = "wx782c26e4c19acffb";

}  // namespace

std::string WebWxClient::GetLoginQrCode() {
  std::lock_guard<std::mutex> lock(mutex_);
  {
    HttpSession http;
    UseServiceCa(http, service_);
    http.Open("GET", "https://" + service_.PrimaryWebHost + "/");
    http.SetHeadersWithDefaults("");
    http.Send();
    s_.CookieJar = http.GetCookies();  // a new login starts a new jar
  }
  {
    HttpSession http;
    UseServiceCa(http, service_);
    std::string redirect = "https%3A%2F%2F" + service_.SecondaryWebHost +
                           "%2Fcgi-bin%2Fmmwebwx-bin%2Fwebwxnewloginpage";
    http.Open("GET", "https://" + service_.LoginHost + "/jslogin?appid=" + kAppId +
                         "&redirect_uri=" + redirect + "&fun=new&lang=zh_CN&_=" + TimestampText());
    http.SetHeadersWithDefaults("");
    http.SetCookie(s_.CookieJar);
    http.Send();
    std::string reply = http.ResponseTextUtf8();
    s_.CookieJar = MergeCookies(s_.CookieJar, http.GetCookies());
    s_.uuid = TextBetween(reply, "window.QRLogin.uuid = \"", "\"");
  }
  HttpSession http;
  UseServiceCa(http, service_);
  http.Open("GET", "https://" + service_.QrCodeHost + "/qrcode/" + s_.uuid);
  http.SetHeadersWithDefaults("");
  http.SetCookie(s_.CookieJar);
  http.Send();
  std::string picture = http.ResponseBody();
  s_.CookieJar = MergeCookies(s_.CookieJar, http.GetCookies());
  return picture;
}

int WebWxClient::WaitForScan(std::string& picture) {
  std::lock_guard<std::mutex> lock(mutex_);
  HttpSession http;
  UseServiceCa(http, service_);
  http.Open("GET", "https://" + service_.LoginHost + "/cgi-bin/mmwebwx-bin/login?loginicon=true&uuid=" +
                       s_.uuid + "&tip=0&r=-1722694480&_=" + TimestampText());
  http.SetHeadersWithDefaults("Referer: https://" + service_.SecondaryWebHost + "/");
  http.SetCookie(s_.CookieJar);
  http.Send();
  std::string reply = http.ResponseText();
  s_.CookieJar = MergeCookies(s_.CookieJar, http.GetCookies());

  LoginPollOutcome outcome = ReadLoginPoll(reply, service_);
  if (outcome.result == 1) picture = outcome.picture;
  if (outcome.result == 2) {
    s_.redirect_uri = outcome.redirect_uri;
    s_.WebHost = outcome.WebHost;
    s_.PushHost = outcome.PushHost;
  }
  return outcome.result;
}

bool WebWxClient::CompleteLogin() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (s_.redirect_uri.rfind("https://", 0) != 0) return false;
  HttpSession http;
  UseServiceCa(http, service_);
  http.Open("GET", s_.redirect_uri);
  http.SetHeadersWithDefaults("");
  http.SetCookie(s_.CookieJar);
  http.Send();
  std::string reply = http.ResponseTextUtf8();
  s_.CookieJar = MergeCookies(s_.CookieJar, http.GetCookies());
  if (TextBetween(reply, "<ret>", "</ret>") != "0") return false;
  s_.skey = TextBetween(reply, "<skey>", "</skey>");
  s_.wxsid = TextBetween(reply, "<wxsid>", "</wxsid>");
  s_.wxuin = TextBetween(reply, "<wxuin>", "</wxuin>");
  s_.pass_ticket = TextBetween(reply, "<pass_ticket>", "</pass_ticket>");
  s_.webwx_data_ticket = WebWxClient::CookieValue(s_.CookieJar, "webwx_data_ticket");
  return true;
}

}  // namespace qunbot
