// The QR-code login: fetching the code, polling for the scan, completing the login.
#include <cstdlib>

#include "net/http_session.h"
#include "net/text_helpers.h"
#include "webwx/protocol_parts.h"
#include "webwx/webwx_client.h"

namespace qunbot {
namespace {

constexpr const char* kAppId = "wx782c26e4c19acffb";

// The whole number between "code=" and the next ";", blanks trimmed; 0 when absent or not a number.
int PollCode(const std::string& reply) {
  std::string text = TextBetween(reply, "code=", ";");
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return 0;
  text = text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
  char* end = nullptr;
  long code = std::strtol(text.c_str(), &end, 10);
  return (*end == '\0') ? static_cast<int>(code) : 0;
}

// The value of the cookie named `name` in the jar; "" when the jar has none.
std::string CookieValue(const std::string& jar, const std::string& name) {
  size_t start = 0;
  while (start <= jar.size()) {
    size_t end = jar.find(';', start);
    if (end == std::string::npos) end = jar.size();
    std::string item = jar.substr(start, end - start);
    if (WebWxClient::CookieName(item) == name) {
      size_t equals = item.find('=');
      return equals == std::string::npos ? "" : item.substr(equals + 1);
    }
    start = end + 1;
  }
  return "";
}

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

  switch (PollCode(reply)) {
    case 201:
      picture = Base64Decode(TextBetween(reply, "base64,", "'"));
      return 1;
    case 200: {
      std::string uri = TextBetween(reply, "redirect_uri=\"", "\"");
      std::string host = TextBetween(uri, "//", "/");
      // The session's tickets and cookies follow this address: only a secure one to a proper
      // host name is taken.
      if (uri.rfind("https://", 0) != 0 || !IsValidServiceHost(host)) return 0;
      s_.redirect_uri = uri;
      s_.WebHost = host;
      s_.PushHost = (host == service_.PrimaryWebHost) ? service_.PrimaryPushHost
                                                       : service_.SecondaryPushHost;
      return 2;
    }
    default:
      return 0;
  }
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
  s_.webwx_data_ticket = CookieValue(s_.CookieJar, "webwx_data_ticket");
  return true;
}

}  // namespace qunbot
