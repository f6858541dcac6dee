// The service's side of the web protocol: one handler per endpoint, in the service's reply layouts.
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "sim/multipart.h"
#include "sim/qr_picture.h"
#include "sim/sim_impl.h"
#include "sim/sim_text.h"

namespace qunbot::sim {
namespace {

// Every failed session check answers with this code; SyncCheck writes the same value as literal
// text.
constexpr int kStaleSession = 1101;
// Endpoint paths in HostServes, ErrorAnswer and the route table are all built from this prefix, so
// comparisons are on whole paths.
const std::string kCgi = "/cgi-bin/mmwebwx-bin/";

// Returns the Host header lowercased and without its port, so "Abc:8443" gives "abc". Configured
// hosts pass through Bare, so ports are ignored on both sides.
std::string HostName(const HttpRequest& req) {
  std::string host = req.Header("Host");
  host = host.substr(0, host.find(':'));
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return host;
}

// Drops everything from the first colon and keeps the whole text when there is none.
std::string Bare(const std::string& host) { return host.substr(0, host.find(':')); }

// JSON replies carry the text/plain type; the status stays at HttpResponse's default.
HttpResponse JsonAnswer(std::string body) {
  HttpResponse res;
  res.headers = {{"Content-Type", "text/plain"}};
  res.body = std::move(body);
  return res;
}

// The default type suits the window.* script replies of the login and sync-check endpoints.
HttpResponse TextAnswer(std::string body, const std::string& type = "text/javascript") {
  HttpResponse res;
  res.headers = {{"Content-Type", type}};
  res.body = std::move(body);
  return res;
}

// A 404 with no headers or body.
HttpResponse NotFound() {
  HttpResponse res;
  res.status = 404;
  return res;
}

// Parses without throwing, and unparsable text becomes a null Json, which CheckSession treats as a
// missing BaseRequest.
Json ParseBody(const std::string& body) {
  Json parsed = Json::parse(body, nullptr, false);
  return parsed.is_discarded() ? Json() : parsed;
}

// Strings pass through and integers of either sign become decimal text, so "Uin": 123 and "Uin":
// "123" compare equal. Floats, booleans, null and containers give "".
std::string AsText(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_integer()) return std::to_string(value.get<long long>());
  if (value.is_number_unsigned()) return std::to_string(value.get<unsigned long long>());
  return "";
}

// Gives "" for a non-object or a missing key, so absent fields compare like empty ones.
std::string TextAt(const Json& obj, const char* key) {
  return obj.is_object() && obj.contains(key) ? AsText(obj[key]) : "";
}

// Gives the UTC time daysAhead days from now, written as weekday and day-month-year with hyphens,
// followed by the clock and GMT.
std::string CookieDate(int daysAhead) {
  std::time_t t = std::time(nullptr) + static_cast<std::time_t>(daysAhead) * 86400;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d-%b-%Y %H:%M:%S GMT", &tm);
  return text;
}

// Used for the kMalformedJson fault: every ",\n" loses its comma, so "[1,\n2]" becomes "[1\n2]".
void BreakSeparators(std::string& body) {
  std::string out;
  std::size_t pos = 0;
  bool changed = false;
  for (;;) {
    std::size_t at = body.find(",\n", pos);
    if (at == std::string::npos) break;
    out.append(body, pos, at - pos);
    out += "\n";
    pos = at + 2;
    changed = true;
  }
  out.append(body, pos, std::string::npos);
  // A body with no ",\n" gets "}\n,," appended instead, so it fails to parse either way.
  body = changed ? out : body + "}\n,,";
}

}  // namespace

// Picks, by path, which configured host the request's Host must name, ignoring ports. Uploads are
// served only on "file." in front of either web host, and any path not listed belongs to the web
// hosts.
bool ChatSim::Impl::HostServes(const HttpRequest& req, const std::string& path) const {
  const std::string host = HostName(req);
  auto is = [&](const std::string& configured) { return host == Bare(configured); };
  const bool web = is(options.primaryWebHost) || is(options.secondaryWebHost);
  if (path == "/") return web;
  if (path == "/jslogin" || path == kCgi + "login") return is(options.loginHost);
  if (path.rfind("/qrcode/", 0) == 0) return is(options.qrCodeHost);
  if (path == kCgi + "synccheck") return is(options.primaryPushHost) || is(options.secondaryPushHost);
  if (path == kCgi + "webwxuploadmedia") {
    return host == "file." + Bare(options.primaryWebHost) || host == "file." + Bare(options.secondaryWebHost);
  }
  return web;
}

// Writes a fault's return code in the layout the endpoint normally uses, so a client gets its
// usual shape carrying the wrong code. The root page and QR pictures get a bare 500 instead.
HttpResponse ChatSim::Impl::ErrorAnswer(const std::string& path, int ret) const {
  const std::string code = std::to_string(ret);
  if (path == kCgi + "login") return TextAnswer("window.code=" + code + ";");
  if (path == "/jslogin") return TextAnswer("window.QRLogin.code = " + code + "; window.QRLogin.uuid = \"\";");
  if (path == kCgi + "synccheck") return TextAnswer("window.synccheck={retcode:\"" + code + "\",selector:\"0\"}");
  if (path == kCgi + "webwxnewloginpage") {
    return TextAnswer("<error><ret>" + code + "</ret><message>操作太频繁，请稍后再试</message></error>", "text/plain");
  }
  if (path == "/" || path.rfind("/qrcode/", 0) == 0) {
    HttpResponse res;
    res.status = 500;
    return res;
  }
  return JsonAnswer(ServiceReply(ret));
}

// Works in two locked sections: the first records the request and picks a fault, and the second
// checks the host and runs the endpoint. The fault's delay is slept between them without the lock.
// Drop and error faults end the call before any endpoint runs, while the JSON faults spoil the
// body afterwards.
HttpResponse ChatSim::Impl::Protocol(const HttpRequest& req) {
  std::optional<Fault> fault;
  {
    std::lock_guard<std::mutex> lock(mu);
    RecordedRequest record;
    record.method = req.method;
    record.url = "https://" + req.Header("Host") + req.target;
    // With a TLS server name, this is that name plus the simulator's port; otherwise it is the
    // Host header.
    record.connectedHost = req.serverName.empty() ? req.Header("Host") : req.serverName + ":" + std::to_string(port);
    record.connection = req.connection;
    record.tlsResumed = req.tlsResumed;
    for (const auto& [name, value] : req.headers) record.headerLines.push_back(name + ": " + value);
    record.body = req.body;
    // The record is built for every request but kept only when recordRequests is set.
    if (options.recordRequests) requests.push_back(std::move(record));
    // The first fault in list order that matches wins, and an empty path fragment or method
    // matches anything. kRefuseUpload ignores its own fields and matches only POSTs to the upload
    // path.
    for (auto it = faults.begin(); it != faults.end(); ++it) {
      bool upload = it->kind == FaultKind::kRefuseUpload;
      const std::string& wanted = upload ? "webwxuploadmedia" : it->pathContains;
      const std::string& method = upload ? std::string("POST") : it->method;
      if (!wanted.empty() && req.path.find(wanted) == std::string::npos) continue;
      if (!method.empty() && method != req.method) continue;
      fault = *it;
      // A positive count is used up one per match, and the fault is erased at zero; a count of
      // zero or less is not removed here. The loop breaks right after, so the erased iterator is
      // not touched again.
      if (it->count > 0 && --it->count == 0) faults.erase(it);
      break;
    }
  }
  // Sleeping outside mu lets other requests run during the delay.
  if (fault && fault->delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
  if (fault && fault->kind == FaultKind::kDrop) {
    HttpResponse res;
    res.drop = true;
    return res;
  }
  // These faults answer without running the endpoint, so no session or login state changes.
  if (fault && (fault->kind == FaultKind::kErrorRet || fault->kind == FaultKind::kRefuseUpload)) {
    return ErrorAnswer(req.path, fault->ret);
  }

  using Endpoint = HttpResponse (Impl::*)(const HttpRequest&);
  // Built once, on first use. The upload route names no method, so UploadMedia handles OPTIONS and
  // wrong methods itself.
  static const std::map<std::string, std::pair<const char*, Endpoint>> routes = {
      {"/jslogin", {"GET", &Impl::JsLogin}},
      {kCgi + "login", {"GET", &Impl::LoginPoll}},
      {kCgi + "webwxnewloginpage", {"GET", &Impl::NewLoginPage}},
      {kCgi + "webwxinit", {"POST", &Impl::Init}},
      {kCgi + "webwxgetcontact", {"GET", &Impl::GetContact}},
      {kCgi + "synccheck", {"GET", &Impl::SyncCheck}},
      {kCgi + "webwxsync", {"POST", &Impl::Sync}},
      {kCgi + "webwxsendmsg", {"POST", &Impl::SendMsg}},
      {kCgi + "webwxuploadmedia", {"", &Impl::UploadMedia}},
      {kCgi + "webwxsendmsgimg", {"POST", &Impl::SendMsgImg}},
      {kCgi + "webwxbatchgetcontact", {"POST", &Impl::BatchGetContact}},
      {kCgi + "webwxverifyuser", {"POST", &Impl::VerifyUser}},
      {kCgi + "webwxupdatechatroom", {"POST", &Impl::UpdateChatRoom}},
  };
  HttpResponse res;
  {
    std::lock_guard<std::mutex> lock(mu);
    // A request to the wrong host gets 404 even on a known path, although it has already been
    // recorded and may have used up a fault.
    if (!HostServes(req, req.path)) return NotFound();
    if (req.path == "/") {
      res = Root();
    } else if (req.path.rfind("/qrcode/", 0) == 0) {
      res = QrCode(req);
    } else {
      auto route = routes.find(req.path);
      if (route == routes.end()) return NotFound();
      const char* method = route->second.first;
      // A route's fixed method is enforced here, and a mismatch gives 405 without calling the
      // endpoint.
      if (*method != '\0' && req.method != method) {
        res.status = 405;
        return res;
      }
      res = (this->*route->second.second)(req);
    }
  }
  // Both JSON faults act after the endpoint ran, so its state changes stand; truncation keeps the
  // first half, so 101 bytes become 50.
  if (fault && fault->kind == FaultKind::kMalformedJson) BreakSeparators(res.body);
  if (fault && fault->kind == FaultKind::kTruncatedJson) res.body.resize(res.body.size() / 2);
  return res;
}

// Returns 0 or kStaleSession, checking in turn that a session exists, that the wxuin and wxsid
// cookies match when needCookie is set, and that body's BaseRequest carries the session's Uin, Sid
// and Skey when body is given. It then checks that any skey, sid, uin or pass_ticket in the query
// matches once decoded.
int ChatSim::Impl::CheckSession(const HttpRequest& req, const Json* body, bool needCookie) const {
  if (!session.valid) return kStaleSession;
  if (needCookie) {
    auto cookies = CookieMap(req.Header("Cookie"));
    if (cookies["wxuin"] != options.uin || cookies["wxsid"] != session.sid) return kStaleSession;
  }
  if (body != nullptr) {
    if (!body->is_object() || !body->contains("BaseRequest")) return kStaleSession;
    const Json& base = (*body)["BaseRequest"];
    if (TextAt(base, "Uin") != options.uin || TextAt(base, "Sid") != session.sid ||
        TextAt(base, "Skey") != session.skey) {
      return kStaleSession;
    }
  }
  // Every ticket the query names must be the session's; an empty pass_ticket is ignored when another one
  // follows (the friend request asks with the key twice).
  const std::string wantTicket = FullyDecoded(session.passTicket);
  bool ticketSeen = false, ticketMatched = false;
  for (const auto& [key, value] : QueryPairs(req.query)) {
    std::string decoded = FullyDecoded(value);
    if (key == "pass_ticket") {
      if (value.empty()) continue;
      ticketSeen = true;
      ticketMatched = ticketMatched || decoded == wantTicket;
      if (decoded != wantTicket) return kStaleSession;
    } else if ((key == "skey" && decoded != session.skey) || (key == "sid" && decoded != session.sid) ||
               (key == "uin" && decoded != options.uin)) {
      return kStaleSession;
    }
  }
  (void)ticketSeen;
  (void)ticketMatched;
  return 0;
}

// A user name starting with "@@" marks a group, which changes ContactFlag, Statues and SnsFlag and
// gives an EncryChatRoomId of "@" plus the name's MD5 hex. Without members, the list is empty and
// MemberCount is 0, even for a group.
Json ChatSim::Impl::ContactJson(const ContactSeed& c, bool withMembers) const {
  const bool group = c.userName.rfind("@@", 0) == 0;
  Json members = Json::array();
  if (withMembers) {
    for (const Member& m : c.members) {
      members.push_back(Json{{"Uin", 0},
                             {"UserName", m.userName},
                             {"NickName", m.nickName},
                             {"AttrStatus", m.attrStatus},
                             {"PYInitial", ""},
                             {"PYQuanPin", ""},
                             {"RemarkPYInitial", ""},
                             {"RemarkPYQuanPin", ""},
                             {"MemberStatus", 0},
                             {"DisplayName", m.displayName},
                             {"KeyWord", ""}});
    }
  }
  Json out = Json::object();
  out["Uin"] = 0;
  out["UserName"] = c.userName;
  out["NickName"] = c.nickName;
  out["HeadImgUrl"] = "/cgi-bin/mmwebwx-bin/webwxgeticon?seq=0&username=" + c.userName + "&skey=";
  out["ContactFlag"] = group ? 2 : 3;
  out["MemberCount"] = withMembers ? c.members.size() : 0;
  out["MemberList"] = members;
  out["RemarkName"] = c.remarkName;
  out["HideInputBarFlag"] = 0;
  out["Sex"] = c.sex;
  out["Signature"] = c.signature;
  out["VerifyFlag"] = c.verifyFlag;
  out["OwnerUin"] = 0;
  out["PYInitial"] = "";
  out["PYQuanPin"] = "";
  out["RemarkPYInitial"] = "";
  out["RemarkPYQuanPin"] = "";
  out["StarFriend"] = 0;
  out["AppAccountFlag"] = 0;
  out["Statues"] = group ? 1 : 0;
  out["AttrStatus"] = c.attrStatus;
  out["Province"] = c.province;
  out["City"] = c.city;
  out["Alias"] = "";
  out["SnsFlag"] = group ? 0 : 17;
  out["UniFriend"] = 0;
  out["DisplayName"] = "";
  out["ChatRoomId"] = 0;
  out["KeyWord"] = "";
  out["EncryChatRoomId"] = group ? "@" + Md5Hex(c.userName) : "";
  out["IsOwner"] = 0;
  return out;
}

Json ChatSim::Impl::SyncKeyJson(long long position) const {
  // Key 1: the message cursor; 2 and 3: contacts and profile, which never change here; 1000: the
  // time of the answer, which moves on every sync.
  const std::pair<int, long long> pairs[] = {{1, position}, {2, 651}, {3, 652}, {1000, 1500 + syncs}};
  Json list = Json::array();
  for (const auto& [key, val] : pairs) list.push_back(Json{{"Key", key}, {"Val", val}});
  // Count is 4, the number of entries in pairs.
  return Json{{"Count", std::size(pairs)}, {"List", list}};
}

// Uin is sent as a number parsed from options.uin, so a non-numeric uin gives 0.
Json ChatSim::Impl::UserJson() const {
  Json user = Json::object();
  user["Uin"] = std::strtoll(options.uin.c_str(), nullptr, 10);
  user["UserName"] = ownUserName;
  user["NickName"] = ownNickName;
  // Only the own user's icon URL carries the session's skey; contact icons end with an empty skey.
  user["HeadImgUrl"] = "/cgi-bin/mmwebwx-bin/webwxgeticon?seq=1&username=" + ownUserName + "&skey=" + session.skey;
  user["RemarkName"] = "";
  user["PYInitial"] = "";
  user["PYQuanPin"] = "";
  user["RemarkPYInitial"] = "";
  user["RemarkPYQuanPin"] = "";
  user["HideInputBarFlag"] = 0;
  user["StarFriend"] = 0;
  user["Sex"] = 1;
  user["Signature"] = ownSignature;
  user["AppAccountFlag"] = 0;
  user["VerifyFlag"] = 0;
  user["ContactFlag"] = 0;
  user["WebWxPluginSwitch"] = 0;
  user["HeadImgFlag"] = 1;
  user["SnsFlag"] = 17;
  return user;
}

// --- login ---

HttpResponse ChatSim::Impl::Root() {
  // Serves a fixed empty page and sets two random visitor cookies: one expires 3650 days ahead and
  // the other has no expiry.
  HttpResponse res = TextAnswer(
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Web</title></head><body></body></html>\n",
      "text/html; charset=utf-8");
  res.headers.emplace_back("Set-Cookie", "pgv_pvi=" + RandomDigits(rng, 10) + "; path=/; expires=" + CookieDate(3650));
  res.headers.emplace_back("Set-Cookie", "pgv_si=s" + RandomDigits(rng, 10) + "; path=/");
  return res;
}

HttpResponse ChatSim::Impl::JsLogin(const HttpRequest& req) {
  // Any other appid gets code 400 and no uuid.
  if (QueryValue(req.query, "appid") != "wx782c26e4c19acffb") {
    return TextAnswer("window.QRLogin.code = 400; window.QRLogin.error = \"invalid appid\";");
  }
  // Each call issues a new uuid of 10 random letters or digits plus "==", so LoginPoll answers 400
  // to polls carrying an earlier one.
  uuid = RandomAlnum(rng, 10) + "==";
  // Only a finished login goes back to waiting; a scanned or confirmed phase carries over to the
  // new uuid.
  if (phase == LoginPhase::kLoggedIn) phase = LoginPhase::kWaiting;
  autoPolls = 0;
  return TextAnswer("window.QRLogin.code = 200; window.QRLogin.uuid = \"" + uuid + "\";");
}

HttpResponse ChatSim::Impl::QrCode(const HttpRequest& req) {
  // Drops the 8 characters of "/qrcode/" and puts the rest into the picture's link without
  // checking it against the current uuid.
  std::string asked = req.path.substr(8);
  if (asked.empty()) return NotFound();
  return TextAnswer(QrPicture("https://" + Bare(options.qrCodeHost) + "/l/" + asked), "image/png");
}

// With autoLogin, the first poll after JsLogin moves kWaiting to kScanned and answers 201. The
// second poll sets kConfirmed with a new 24-character ticket and answers with the redirect, and
// later polls repeat that redirect. The waiting and logged-in phases answer 408.
HttpResponse ChatSim::Impl::LoginPoll(const HttpRequest& req) {
  if (uuid.empty() || QueryValue(req.query, "uuid") != uuid) return TextAnswer("window.code=400;");
  if (options.autoLogin && phase != LoginPhase::kConfirmed && ++autoPolls > 1) {
    phase = LoginPhase::kConfirmed;
    loginTicket = RandomAlnum(rng, 24);
  } else if (options.autoLogin && phase == LoginPhase::kWaiting) {
    phase = LoginPhase::kScanned;
  }
  switch (phase) {
    case LoginPhase::kScanned:
      return TextAnswer("window.code=201;window.userAvatar='data:img/jpg;base64," + Base64(avatar) + "';");
    case LoginPhase::kConfirmed: {
      // The redirect names the secondary web host when redirectToSecondary is set, and it carries
      // the simulator's own port and the current time as scan.
      const std::string& host = options.redirectToSecondary ? options.secondaryWebHost : options.primaryWebHost;
      return TextAnswer("window.code=200;\nwindow.redirect_uri=\"https://" + Bare(host) + ":" + std::to_string(port) +
                        kCgi + "webwxnewloginpage?ticket=" + loginTicket + "&uuid=" + uuid + "&lang=zh_CN&scan=" +
                        std::to_string(std::time(nullptr)) + "\";");
    }
    default:
      return TextAnswer("window.code=408;");
  }
}

HttpResponse ChatSim::Impl::NewLoginPage(const HttpRequest& req) {
  // The ticket and uuid must be the ones LoginPoll handed out while confirmed; anything else is
  // answered as a timed-out login with ret 1.
  if (phase != LoginPhase::kConfirmed || QueryValue(req.query, "ticket") != loginTicket ||
      QueryValue(req.query, "uuid") != uuid) {
    return TextAnswer("<error><ret>1</ret><message>登录超时</message></error>", "text/plain");
  }
  // refuseRet refuses a single login: it is cleared, and the phase and ticket are reset so the
  // client must poll again.
  if (refuseRet != 0) {
    std::string code = std::to_string(refuseRet);
    refuseRet = 0;
    phase = LoginPhase::kWaiting;
    loginTicket.clear();
    return TextAnswer("<error><ret>" + code + "</ret><message>为了你的帐号安全，此微信号不能登录网页微信。</message></error>",
                      "text/plain");
  }
  phase = LoginPhase::kLoggedIn;
  loginTicket.clear();
  session.valid = true;
  // Each successful login draws a fresh sid, skey and tickets, so requests still carrying the
  // previous session's values fail CheckSession.
  session.sid = RandomAlnum(rng, 16);
  session.skey = "@crypt_" + RandomHex(rng, 8) + "_" + RandomHex(rng, 32);
  // The generated pass ticket holds percent escapes, which is why CheckSession and UploadMedia
  // compare it decoded.
  session.passTicket = options.passTicket.empty()
                           ? RandomAlnum(rng, 12) + "%2B" + RandomAlnum(rng, 20) + "%2F" + RandomAlnum(rng, 14)
                           : options.passTicket;
  // The data ticket keeps a raw '+', and UploadMedia compares it byte for byte with the form
  // field.
  session.dataTicket = RandomAlnum(rng, 20) + "+" + RandomAlnum(rng, 19);
  session.authTicket = "version=0002049" + RandomAlnum(rng, 24);
  // Cookies are scoped to the primary web host even when the redirect went to the secondary one,
  // and they expire one day ahead.
  const std::string domain = "; Domain=" + Bare(options.primaryWebHost) + "; Path=/; Expires=" + CookieDate(1);
  HttpResponse res = TextAnswer("<error><ret>0</ret><message></message><skey>" + session.skey + "</skey><wxsid>" +
                                    session.sid + "</wxsid><wxuin>" + options.uin + "</wxuin><pass_ticket>" +
                                    session.passTicket + "</pass_ticket><isgrayscale>1</isgrayscale></error>",
                                "text/plain");
  res.headers.emplace_back("Set-Cookie", "wxuin=" + options.uin + domain);
  res.headers.emplace_back("Set-Cookie", "wxsid=" + session.sid + domain);
  res.headers.emplace_back("Set-Cookie", "wxloadtime=" + std::to_string(std::time(nullptr)) + domain);
  res.headers.emplace_back("Set-Cookie", "mm_lang=zh_CN" + domain);
  // Only this cookie uses Domain=.localhost instead of the primary web host.
  res.headers.emplace_back("Set-Cookie", "webwx_data_ticket=" + session.dataTicket + "; Domain=.localhost; Path=/; Expires=" + CookieDate(1));
  res.headers.emplace_back("Set-Cookie", "webwxuvid=" + RandomHex(rng, 64) + domain);
  res.headers.emplace_back("Set-Cookie", "webwx_auth_ticket=" + session.authTicket + domain);
  return res;
}

// --- init, contacts, sync ---

HttpResponse ChatSim::Impl::Init(const HttpRequest& req) {
  // Needs the cookies and a matching BaseRequest; on failure, only the error code is returned.
  Json body = ParseBody(req.body);
  if (int ret = CheckSession(req, &body, true)) return JsonAnswer(ServiceReply(ret));
  Json list = Json::array();
  std::string chatSet = "filehelper,";
  // Lists only groups, with their members. ChatSet starts with "filehelper," and adds each group
  // name followed by a comma, so two groups give "filehelper,@@a,@@b,".
  for (const ContactSeed& c : contacts) {
    if (c.userName.rfind("@@", 0) != 0) continue;
    list.push_back(ContactJson(c, true));
    chatSet += c.userName + ",";
  }
  Json rest = Json::object();
  rest["Count"] = list.size();
  rest["ContactList"] = std::move(list);
  // The initial key starts at the acknowledged position, so a fresh Init resumes where the last
  // Sync left off.
  rest["SyncKey"] = SyncKeyJson(history.Acknowledged());
  rest["User"] = UserJson();
  rest["ChatSet"] = chatSet;
  rest["SKey"] = session.skey;
  rest["ClientVersion"] = 637927472;
  rest["SystemTime"] = static_cast<long long>(std::time(nullptr));
  rest["GrayScale"] = 1;
  rest["InviteStartCount"] = 40;
  rest["MPSubscribeMsgCount"] = 0;
  rest["MPSubscribeMsgList"] = Json::array();
  rest["ClickReportInterval"] = 600000;
  return JsonAnswer(ServiceReply(0, rest));
}

HttpResponse ChatSim::Impl::GetContact(const HttpRequest& req) {
  // Lists every contact without members; a failed check still returns an empty MemberList.
  if (int ret = CheckSession(req, nullptr, true)) return JsonAnswer(ServiceReply(ret, Json{{"MemberCount", 0}, {"MemberList", Json::array()}}));
  Json list = Json::array();
  for (const ContactSeed& c : contacts) list.push_back(ContactJson(c, false));
  Json rest = Json::object();
  rest["MemberCount"] = list.size();
  rest["MemberList"] = std::move(list);
  rest["Seq"] = 0;
  return JsonAnswer(ServiceReply(0, rest));
}

HttpResponse ChatSim::Impl::SyncCheck(const HttpRequest& req) {
  // Reads the position from the synckey query value and falls back to the acknowledged position
  // when it names none. Selector 2 means messages are waiting. Unlike Sync, this neither
  // acknowledges nor counts a sync.
  if (CheckSession(req, nullptr, true) != 0) return TextAnswer("window.synccheck={retcode:\"1101\",selector:\"0\"}");
  const std::optional<long long> sent = MessagePositionOf(FullyDecoded(QueryValue(req.query, "synckey")));
  const bool waiting = !history.After(sent.value_or(history.Acknowledged())).messages.empty();
  return TextAnswer(std::string("window.synccheck={retcode:\"0\",selector:\"") + (waiting ? "2" : "0") + "\"}");
}

HttpResponse ChatSim::Impl::Sync(const HttpRequest& req) {
  Json body = ParseBody(req.body);
  if (int ret = CheckSession(req, &body, true)) return JsonAnswer(ServiceReply(ret, Json{{"AddMsgCount", 0}, {"AddMsgList", Json::array()}}));
  // The acknowledged record follows the key sent; a sync without one takes what it is given.
  const std::optional<long long> sent = MessagePositionOf(body.is_object() && body.contains("SyncKey") ? body["SyncKey"] : Json());
  const SyncHistory::Batch batch = history.After(sent.value_or(history.Acknowledged()));
  // Acknowledge and MarkAnswered may get different positions: a sent key is acknowledged as sent,
  // while the answered mark is always the batch's last.
  history.Acknowledge(sent.value_or(batch.last));
  history.MarkAnswered(batch.last);
  // The increment comes before the keys are built, so this reply's key 1000 already counts this
  // sync.
  ++syncs;
  Json messages = Json::array();
  for (const Json* message : batch.messages) {
    messages.push_back(*message);
    // Delivered ids are kept only when requests are recorded.
    if (options.recordRequests) delivered.push_back(TextAt(*message, "MsgId"));
  }
  Json rest = Json::object();
  rest["AddMsgCount"] = messages.size();
  rest["AddMsgList"] = std::move(messages);
  rest["ModContactCount"] = 0;
  rest["ModContactList"] = Json::array();
  rest["DelContactCount"] = 0;
  rest["DelContactList"] = Json::array();
  rest["ModChatRoomMemberCount"] = 0;
  rest["ModChatRoomMemberList"] = Json::array();
  rest["Profile"] = Json{{"BitFlag", 0},
                         {"UserName", Json{{"Buff", ""}}},
                         {"NickName", Json{{"Buff", ""}}},
                         {"BindUin", 0},
                         {"Status", 0},
                         {"Sex", 0},
                         {"PersonalCard", 0},
                         {"HeadImgUpdateFlag", 0},
                         {"HeadImgUrl", ""},
                         {"Signature", ""}};
  rest["ContinueFlag"] = 0;
  // SyncKey and SyncCheckKey are the same list, built from the batch's last position.
  rest["SyncKey"] = SyncKeyJson(batch.last);
  rest["SKey"] = "";
  rest["SyncCheckKey"] = SyncKeyJson(batch.last);
  return JsonAnswer(ServiceReply(0, rest));
}

// --- sending ---

HttpResponse ChatSim::Impl::SendMsg(const HttpRequest& req) {
  Json body = ParseBody(req.body);
  if (int ret = CheckSession(req, &body, true)) return JsonAnswer(ServiceReply(ret, Json{{"MsgID", ""}, {"LocalID", ""}}));
  const Json& msg = body.contains("Msg") ? body["Msg"] : Json();
  // Only text messages pass: Type must read "1" as text or as a number, the sender must be the own
  // user name, and a recipient must be named. Anything else gets ret 1.
  if (TextAt(msg, "Type") != "1" || TextAt(msg, "FromUserName") != ownUserName || TextAt(msg, "ToUserName").empty()) {
    return JsonAnswer(ServiceReply(1, Json{{"MsgID", ""}, {"LocalID", ""}}));
  }
  sentTexts.push_back({TextAt(msg, "ToUserName"), TextAt(msg, "Content")});
  // MsgID counts up across both text and image sends, and LocalID is echoed as sent.
  return JsonAnswer(ServiceReply(0, Json{{"MsgID", std::to_string(++nextMsgId)}, {"LocalID", TextAt(msg, "LocalID")}}));
}

HttpResponse ChatSim::Impl::UploadMedia(const HttpRequest& req) {
  // A preflight request gets the cross-origin headers, the default status and no body.
  if (req.method == "OPTIONS") {
    HttpResponse res;
    res.headers = {{"Access-Control-Allow-Origin", "*"},
                   {"Access-Control-Allow-Methods", "POST, OPTIONS"},
                   {"Access-Control-Allow-Headers", "Content-Type"}};
    return res;
  }
  if (req.method != "POST") {
    HttpResponse res;
    res.status = 405;
    return res;
  }
  auto refuse = [](int ret) { return JsonAnswer(ServiceReply(ret, Json{{"MediaId", ""}, {"StartPos", 0}})); };
  std::vector<FormPart> parts;
  // A body that is not a well-formed multipart form, or that lacks a boundary, is refused with ret
  // 1.
  if (!ParseMultipart(req.body, BoundaryOf(req.Header("Content-Type")), parts)) return refuse(1);
  std::map<std::string, const FormPart*> byName;
  // emplace keeps the first part of any repeated name.
  for (const FormPart& part : parts) byName.emplace(part.name, &part);
  const char* needed[] = {"id", "name", "type", "lastModifiedDate", "size", "mediatype", "uploadmediarequest",
                          "webwx_data_ticket", "pass_ticket", "filename"};
  for (const char* name : needed) {
    if (byName.count(name) == 0) return refuse(1);
  }
  Json request = ParseBody(byName["uploadmediarequest"]->value);
  // The form's data ticket must equal the session's byte for byte, while its pass ticket is
  // compared decoded.
  if (!session.valid || byName["webwx_data_ticket"]->value != session.dataTicket ||
      FullyDecoded(byName["pass_ticket"]->value) != FullyDecoded(session.passTicket)) {
    return refuse(kStaleSession);
  }
  // With an empty HttpRequest and needCookie false, CheckSession sees only session validity and
  // the BaseRequest inside uploadmediarequest.
  if (int ret = CheckSession(HttpRequest{}, &request, false)) return refuse(ret);
  // The part named "filename" holds the picture bytes. Its length and MD5 must agree with the size
  // field and with TotalLen, DataLen and FileMd5.
  const std::string& picture = byName["filename"]->value;
  const std::string size = std::to_string(picture.size());
  const std::string md5 = Md5Hex(picture);
  if (byName["size"]->value != size || TextAt(request, "TotalLen") != size || TextAt(request, "DataLen") != size ||
      TextAt(request, "FileMd5") != md5 || TextAt(request, "FromUserName") != ownUserName) {
    return refuse(1);
  }
  // The media id is "@crypt_" followed by 8 and then 200 random hex digits.
  std::string mediaId = "@crypt_" + RandomHex(rng, 8) + "_" + RandomHex(rng, 200);
  // SendMsgImg looks the upload up by this id and does not remove it, so one id can be sent more
  // than once. The recipient stored here is not compared with the later message's recipient.
  uploads[mediaId] = Upload{TextAt(request, "ToUserName"), md5, picture.size()};
  Json rest = Json::object();
  rest["MediaId"] = mediaId;
  rest["StartPos"] = picture.size();
  rest["CDNThumbImgHeight"] = 0;
  rest["CDNThumbImgWidth"] = 0;
  rest["EncryFileName"] = "send%2Epng";
  return JsonAnswer(ServiceReply(0, rest));
}

HttpResponse ChatSim::Impl::SendMsgImg(const HttpRequest& req) {
  Json body = ParseBody(req.body);
  if (int ret = CheckSession(req, &body, true)) return JsonAnswer(ServiceReply(ret, Json{{"MsgID", ""}, {"LocalID", ""}}));
  const Json& msg = body.contains("Msg") ? body["Msg"] : Json();
  auto upload = uploads.find(TextAt(msg, "MediaId"));
  // Image sends need Type "3", a media id from UploadMedia and a recipient. The recorded image
  // takes its MD5 and size from the upload.
  if (TextAt(msg, "Type") != "3" || upload == uploads.end() || TextAt(msg, "ToUserName").empty()) {
    return JsonAnswer(ServiceReply(1, Json{{"MsgID", ""}, {"LocalID", ""}}));
  }
  sentImages.push_back({TextAt(msg, "ToUserName"), upload->second.md5, upload->second.size});
  return JsonAnswer(ServiceReply(0, Json{{"MsgID", std::to_string(++nextMsgId)}, {"LocalID", TextAt(msg, "LocalID")}}));
}

// --- members and relations ---

HttpResponse ChatSim::Impl::BatchGetContact(const HttpRequest& req) {
  Json body = ParseBody(req.body);
  if (int ret = CheckSession(req, &body, true)) return JsonAnswer(ServiceReply(ret, Json{{"Count", 0}, {"ContactList", Json::array()}}));
  Json list = Json::array();
  if (body.contains("List") && body["List"].is_array()) {
    for (const Json& item : body["List"]) {
      // Unknown user names are skipped, so Count can be smaller than the request's list.
      if (ContactSeed* c = FindContactLocked(TextAt(item, "UserName"))) list.push_back(ContactJson(*c, true));
    }
  }
  Json rest = Json::object();
  rest["Count"] = list.size();
  rest["ContactList"] = std::move(list);
  return JsonAnswer(ServiceReply(0, rest));
}

HttpResponse ChatSim::Impl::VerifyUser(const HttpRequest& req) {
  Json body = ParseBody(req.body);
  if (int ret = CheckSession(req, &body, true)) return JsonAnswer(ServiceReply(ret));
  const Json& users = body.contains("VerifyUserList") ? body["VerifyUserList"] : Json();
  if (!users.is_array() || users.empty()) return JsonAnswer(ServiceReply(1));
  // Only the first entry of VerifyUserList is used.
  const std::string user = TextAt(users[0], "Value");
  const std::string ticket = TextAt(users[0], "VerifyUserTicket");
  const std::string opcode = TextAt(body, "Opcode");
  // Opcode 3 accepts a pending friend request: the ticket must match the one stored for that user,
  // and the user then becomes a contact named from friendNames. The ticket is erased, so a second
  // accept fails.
  if (opcode == "3") {
    auto pendingTicket = friendTickets.find(user);
    if (pendingTicket == friendTickets.end() || pendingTicket->second != ticket) return JsonAnswer(ServiceReply(1));
    acceptedFriends.push_back({user, ticket});
    ContactSeed contact;
    contact.userName = user;
    // operator[] gives "" for a user with no stored name and adds an entry for them.
    contact.nickName = friendNames[user];
    AddContactLocked(contact, false);
    friendTickets.erase(pendingTicket);
    return JsonAnswer(ServiceReply(0));
  }
  // Opcode 2 only records the outgoing request and its text; any other opcode gets ret 1.
  if (opcode == "2") {
    friendRequestsSent.push_back({user, TextAt(body, "VerifyContent")});
    return JsonAnswer(ServiceReply(0));
  }
  return JsonAnswer(ServiceReply(1));
}

HttpResponse ChatSim::Impl::UpdateChatRoom(const HttpRequest& req) {
  Json body = ParseBody(req.body);
  auto answer = [](int ret) { return JsonAnswer(ServiceReply(ret, Json{{"MemberCount", 0}, {"MemberList", Json::array()}})); };
  if (int ret = CheckSession(req, &body, true)) return answer(ret);
  // Only member removal is served here; other fun values get ret 1.
  if (QueryValue(req.query, "fun") != "delmember") return answer(1);
  const std::string groupName = TextAt(body, "ChatRoomName");
  ContactSeed* group = FindContactLocked(groupName);
  if (group == nullptr || !body.contains("DelMemberList") || !body["DelMemberList"].is_string()) return answer(1);
  std::vector<std::string> names;
  std::string list = body["DelMemberList"].get<std::string>();
  // Splits on commas and drops empty pieces, so "a,,b," gives a and b. The loop ends once pos
  // passes the end of the text.
  for (std::size_t pos = 0; pos <= list.size();) {
    std::size_t end = list.find(',', pos);
    if (end == std::string::npos) end = list.size();
    if (end > pos) names.push_back(list.substr(pos, end - pos));
    pos = end + 1;
  }
  // Every name is checked before any is removed, so a single unknown member, or the own user name,
  // leaves the group unchanged.
  for (const std::string& name : names) {
    bool present = std::any_of(group->members.begin(), group->members.end(),
                               [&](const Member& m) { return m.userName == name; });
    if (!present || name == ownUserName) return answer(1);
  }
  for (const std::string& name : names) {
    std::erase_if(group->members, [&](const Member& m) { return m.userName == name; });
    removedMembers.push_back({groupName, name});
  }
  // An empty list reaches here with nothing removed and is still answered with ret 1.
  if (names.empty()) return answer(1);
  Json rest = Json::object();
  // The answer gives the remaining member count with an empty member list.
  rest["MemberCount"] = group->members.size();
  rest["MemberList"] = Json::array();
  return JsonAnswer(ServiceReply(0, rest));
}

}  // namespace qunbot::sim
