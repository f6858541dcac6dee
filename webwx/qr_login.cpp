// The QR-code login: fetching the code, polling for the scan, completing the login.
#include <cstdlib>

#include "net/http_session.h"
#include "net/text_helpers.h"
#include "webwx/login_poll.h"
#include "webwx/protocol_parts.h"
#include "webwx/webwx_client.h"

namespace qunbot {
namespace {

// Sent as the appid of the jslogin request.
constexpr const char* kAppId = "wx782c26e4c19acffb";

}  // namespace

// Callers that need no failure details pass nullptr; Report then writes nothing.
std::string WebWxClient::GetLoginQrCode() { return GetLoginQrCode(nullptr); }

// Makes three requests under one lock: the primary web host's page for a fresh cookie jar, jslogin
// for the uuid, then the picture for that uuid, each merging its reply's cookies. s_.uuid and the
// jar stay in the session for WaitForScan.
std::string WebWxClient::GetLoginQrCode(ServiceProblem* problem) {
  std::lock_guard<std::mutex> lock(mutex_);
  {
    HttpSession http;
    UseService(http, service_, connections_);
    http.Open("GET", "https://" + service_.PrimaryWebHost + "/");
    http.SetHeadersWithDefaults("");
    http.Send();
    s_.CookieJar = http.GetCookies();  // a new login starts a new jar
  }
  {
    HttpSession http;
    UseService(http, service_, connections_);
    // Already percent-encoded because it travels inside jslogin's query.
    std::string redirect = "https%3A%2F%2F" + service_.SecondaryWebHost +
                           "%2Fcgi-bin%2Fmmwebwx-bin%2Fwebwxnewloginpage";
    http.Open("GET", "https://" + service_.LoginHost + "/jslogin?appid=" + kAppId +
                         "&redirect_uri=" + redirect + "&fun=new&lang=zh_CN&_=" + TimestampText());
    http.SetHeadersWithDefaults("");
    http.SetCookie(s_.CookieJar);
    http.Send();
    std::string reply = http.ResponseTextUtf8();
    s_.CookieJar = MergeCookies(s_.CookieJar, http.GetCookies());
    // s_.uuid is replaced on every call, before the transport check below.
    s_.uuid = TextBetween(reply, "window.QRLogin.uuid = \"", "\"");
    if (NoReply(http, service_.LoginHost, problem)) return {};
    if (s_.uuid.empty()) {
      // With no uuid, "window.QRLogin.code = 400;" reports kRefused with code 400, while a code of
      // 200 or none reports kMalformed with 0.
      const std::string code = TextBetween(reply, "window.QRLogin.code = ", ";");
      const bool refused = !code.empty() && code != "200";
      Report(problem, refused ? ServiceProblem::Kind::kRefused : ServiceProblem::Kind::kMalformed,
             service_.LoginHost, refused ? std::atoi(code.c_str()) : 0);
      return {};
    }
  }
  HttpSession http;
  UseService(http, service_, connections_);
  http.Open("GET", "https://" + service_.QrCodeHost + "/qrcode/" + s_.uuid);
  http.SetHeadersWithDefaults("");
  http.SetCookie(s_.CookieJar);
  http.Send();
  std::string picture = http.ResponseBody();
  s_.CookieJar = MergeCookies(s_.CookieJar, http.GetCookies());
  // On a transport failure the body read so far is still returned; only `problem` tells the
  // outcome.
  if (NoReply(http, service_.QrCodeHost, problem)) return picture;
  // An empty body or a status other than 200 is reported as refused with that status, yet the
  // picture is still returned.
  if (picture.empty() || http.StatusCode() != 200) {
    Report(problem, ServiceProblem::Kind::kRefused, service_.QrCodeHost, http.StatusCode());
  }
  return picture;
}

int WebWxClient::WaitForScan(std::string& picture) { return WaitForScan(picture, nullptr); }

// One poll for s_.uuid: returns 0, 1 or 2 as ReadLoginPoll reads the reply, and 0 when no reply
// came.
int WebWxClient::WaitForScan(std::string& picture, ServiceProblem* problem) {
  std::lock_guard<std::mutex> lock(mutex_);
  HttpSession http;
  UseService(http, service_, connections_);
  http.Open("GET", "https://" + service_.LoginHost + "/cgi-bin/mmwebwx-bin/login?loginicon=true&uuid=" +
                       s_.uuid + "&tip=0&r=-1722694480&_=" + TimestampText());
  http.SetHeadersWithDefaults("Referer: https://" + service_.SecondaryWebHost + "/");
  http.SetCookie(s_.CookieJar);
  http.Send();
  std::string reply = http.ResponseText();
  s_.CookieJar = MergeCookies(s_.CookieJar, http.GetCookies());
  if (NoReply(http, service_.LoginHost, problem)) return 0;

  LoginPollOutcome outcome = ReadLoginPoll(reply, service_);
  // Only a scan replaces `picture`; other outcomes leave it as it was.
  if (outcome.result == 1) picture = outcome.picture;
  if (outcome.result == 2) {
    // The redirect and its hosts are stored for CompleteLogin; s_.WebHost is the host later
    // requests go to.
    s_.redirect_uri = outcome.redirect_uri;
    s_.WebHost = outcome.WebHost;
    s_.PushHost = outcome.PushHost;
  }
  // Code 408 with result 0 reports nothing. Code 0, or 200 whose redirect was refused, is
  // malformed. Any other code, e.g. 400, is refused with it.
  if (outcome.result == 0 && outcome.code != 408) {
    Report(problem, outcome.code == 0 || outcome.code == 200 ? ServiceProblem::Kind::kMalformed
                                                             : ServiceProblem::Kind::kRefused,
           service_.LoginHost, outcome.code);
  }
  return outcome.result;
}

bool WebWxClient::CompleteLogin() { return CompleteLogin(nullptr); }

// Follows the redirect WaitForScan stored on result 2 and takes the session tickets from the
// reply's tags.
bool WebWxClient::CompleteLogin(ServiceProblem* problem) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An empty or non-https redirect_uri is reported as malformed without any request.
  if (s_.redirect_uri.rfind("https://", 0) != 0) {
    Report(problem, ServiceProblem::Kind::kMalformed, s_.WebHost);
    return false;
  }
  HttpSession http;
  UseService(http, service_, connections_);
  http.Open("GET", s_.redirect_uri);
  http.SetHeadersWithDefaults("");
  http.SetCookie(s_.CookieJar);
  http.Send();
  std::string reply = http.ResponseTextUtf8();
  s_.CookieJar = MergeCookies(s_.CookieJar, http.GetCookies());
  if (NoReply(http, s_.WebHost, problem)) return false;
  const std::string ret = TextBetween(reply, "<ret>", "</ret>");
  if (ret != "0") {
    // A numeric ret, e.g. "1203", is refused with 1203 and the reply's message; an empty or
    // non-numeric one is malformed.
    const bool refused = !ret.empty() && ret.find_first_not_of("-0123456789") == std::string::npos;
    Report(problem, refused ? ServiceProblem::Kind::kRefused : ServiceProblem::Kind::kMalformed, s_.WebHost,
           refused ? std::atoi(ret.c_str()) : 0, TextBetween(reply, "<message>", "</message>"));
    return false;
  }
  // A page cut short (or missing a ticket) grants nothing: every ticket and the closing tag
  // must be there before any of them is stored.
  const std::string skey = TextBetween(reply, "<skey>", "</skey>");
  const std::string wxsid = TextBetween(reply, "<wxsid>", "</wxsid>");
  const std::string wxuin = TextBetween(reply, "<wxuin>", "</wxuin>");
  const std::string passTicket = TextBetween(reply, "<pass_ticket>", "</pass_ticket>");
  // For example, a wxuin of "12a" or a reply lacking "</error>" fails here.
  if (skey.empty() || wxsid.empty() || passTicket.empty() || wxuin.empty() ||
      wxuin.find_first_not_of("0123456789") != std::string::npos ||
      reply.find("</error>") == std::string::npos) {
    Report(problem, ServiceProblem::Kind::kMalformed, s_.WebHost);
    return false;
  }
  // Tickets are stored only now, so any failure above leaves the session's previous ones.
  s_.skey = skey;
  s_.wxsid = wxsid;
  s_.wxuin = wxuin;
  s_.pass_ticket = passTicket;
  // Read from the jar as merged above; empty when the cookie is absent.
  s_.webwx_data_ticket = WebWxClient::CookieValue(s_.CookieJar, "webwx_data_ticket");
  return true;
}

}  // namespace qunbot
