// The init call (who we are, the first sync key) and the contact list.
#include "net/http_session.h"
#include "net/json_doc.h"
#include "net/text_helpers.h"
#include "webwx/protocol_parts.h"
#include "webwx/reply_readers.h"
#include "webwx/sync_key.h"
#include "webwx/webwx_client.h"

namespace qunbot {
// Under the lock, posts webwxinit with the session's tickets and merges the reply's cookies. It
// then stores the account's names, signature, client version and sync key text in the session, and
// copies nick name, signature and user name out.
void WebWxClient::InitSession(std::string& nick_name, std::string& signature,
                              std::string& user_name) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Every value is a JSON string here, the numeric account id included.
  JsonDoc base;
  base.SetText("Uin", s_.wxuin);
  base.SetText("Sid", s_.wxsid);
  base.SetText("Skey", s_.skey);
  base.SetText("DeviceID", DeviceId());
  JsonDoc body;
  body.SetText("BaseRequest", base.ToJson(), true);

  HttpSession http;
  UseService(http, service_, connections_);
  http.Open("POST", "https://" + s_.WebHost +
                        "/cgi-bin/mmwebwx-bin/webwxinit?r=-1747024806&lang=zh_CN&pass_ticket=" +
                        s_.pass_ticket);
  // The headers name PrimaryWebHost in Host and Referer while the request goes to s_.WebHost, the
  // host taken at login.
  http.SetHeaders(JsonPostHeaders(service_.PrimaryWebHost));
  http.SetCookie(s_.CookieJar);
  http.Send(body.ToJson());
  // Cookies are merged before the body is read, so they are kept whatever the reply holds.
  s_.CookieJar = MergeCookies(s_.CookieJar, http.GetCookies());

  JsonDoc reply;
  reply.ParseUtf8(http.ResponseBody());
  s_.NickName = reply.GetText("User.NickName");
  s_.UserName = reply.GetText("User.UserName");
  s_.Signature = reply.GetText("User.Signature");
  s_.ClientVersion = reply.GetText("ClientVersion");
  s_.SyncKeyText = SyncKeyTextOf(reply);
  nick_name = s_.NickName;
  signature = s_.Signature;
  user_name = s_.UserName;
}

// Fetches the contact list with pass_ticket, a timestamp, seq=0 and skey in the query, and
// replaces `contacts` with what ReadContacts reads rather than appending to it.
void WebWxClient::LoadContacts(std::vector<Contact>& contacts) {
  std::lock_guard<std::mutex> lock(mutex_);
  HttpSession http;
  UseService(http, service_, connections_);
  http.Open("GET", "https://" + s_.WebHost + "/cgi-bin/mmwebwx-bin/webwxgetcontact?pass_ticket=" +
                       s_.pass_ticket + "&r=" + TimestampText() + "&seq=0&skey=" + s_.skey);
  http.SetHeadersWithDefaults("");
  http.SetCookie(s_.CookieJar);
  http.Send();
  s_.CookieJar = MergeCookies(s_.CookieJar, http.GetCookies());

  contacts = ReadContacts(http.ResponseBody());
}

}  // namespace qunbot
