// Changing relations: accepting and asking friends, removing a group member.
#include "net/http_session.h"
#include "net/json_doc.h"
#include "net/text_helpers.h"
#include "webwx/protocol_parts.h"
#include "webwx/webwx_client.h"

namespace qunbot {
namespace {

// Builds the one-entry JSON array [{"Value":user,"VerifyUserTicket":ticket}] that both friend
// calls send; AddFriend passes an empty ticket.
std::string VerifyUserList(const std::string& user, const std::string& ticket) {
  JsonDoc entry;
  entry.SetText("Value", user);
  entry.SetText("VerifyUserTicket", ticket);
  return JsonArray({entry.ToJson()});
}

}  // namespace

// Caller holds mutex_. POSTs the JSON body with the default headers and the cookie jar; a
// problem (when asked for) tells a call without a reply.
std::string WebWxClient::PostJson(const std::string& url, const std::string& body, bool raw_utf8,
                                  ServiceProblem* problem) {
  // A fresh session per call, set up on the shared service settings and connections by UseService;
  // NoReply records a missing reply in `problem` when one is given, and the body is returned
  // whatever it holds.
  HttpSession http;
  UseService(http, service_, connections_);
  http.Open("POST", url);
  http.SetHeadersWithDefaults("");
  http.SetCookie(s_.CookieJar);
  http.Send(body);
  NoReply(http, s_.WebHost, problem);
  // With raw_utf8 the raw body bytes go through Utf8BytesToLocal; otherwise ResponseTextUtf8 gives
  // the text.
  return raw_utf8 ? Utf8BytesToLocal(http.ResponseBody()) : http.ResponseTextUtf8();
}

// Returns 1 when the reply passes PassesReplyTest, else 0; the reply is read through the raw_utf8
// path.
int WebWxClient::AcceptFriend(const std::string& user, const std::string& ticket) {
  std::lock_guard<std::mutex> lock(mutex_);
  JsonDoc body;
  // The `true` flag inserts the value as JSON rather than as a quoted string, as for SceneList and
  // VerifyUserList below.
  body.SetText("BaseRequest", BaseRequestJson(s_, DeviceId()), true);
  body.SetNumber("Opcode", 3);
  body.SetNumber("VerifyUserListSize", 1);
  body.SetText("VerifyContent", "");
  body.SetNumber("SceneListCount", 1);
  body.SetText("skey", s_.skey);
  body.SetText("SceneList", "[33]", true);
  body.SetText("VerifyUserList", VerifyUserList(user, ticket), true);
  // pass_ticket is URL-encoded here; r carries the current timestamp text.
  const std::string url = "https://" + s_.WebHost + "/cgi-bin/mmwebwx-bin/webwxverifyuser?r=" +
                          TimestampText() + "&pass_ticket=" + UrlEncode(s_.pass_ticket);
  return PassesReplyTest(PostJson(url, body.ToJson(), true)) ? 1 : 0;
}

// Same webwxverifyuser request as AcceptFriend, but with Opcode 2, no ticket and `text` as
// VerifyContent. Returns "真" when the reply passes the test, a fixed error text when the reply
// contains "1205", and "假" for any other reply.
std::string WebWxClient::AddFriend(const std::string& user, const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  JsonDoc body;
  body.SetText("BaseRequest", BaseRequestJson(s_, DeviceId()), true);
  body.SetNumber("Opcode", 2);
  body.SetNumber("VerifyUserListSize", 1);
  body.SetText("VerifyUserList", VerifyUserList(user, ""), true);
  body.SetText("VerifyContent", text);
  body.SetNumber("SceneListCount", 1);
  body.SetText("SceneList", "[33]", true);
  body.SetText("skey", s_.skey);
  const std::string url = "https://" + s_.WebHost + "/cgi-bin/mmwebwx-bin/webwxverifyuser?r=" +
                          TimestampText() + "&lang=zh_CN&pass_ticket=&pass_ticket=" +
                          UrlEncode(s_.pass_ticket);
  const std::string reply = PostJson(url, body.ToJson(), false);
  if (PassesReplyTest(reply)) return "真";
  if (ContainsText(reply, "1205")) return "添加验证好友，服务器返回错误";
  return "假";
}

int WebWxClient::RemoveGroupMember(const std::string& group, const std::string& member) {
  // Same as the next overload, without problem reporting.
  return RemoveGroupMember(group, member, nullptr);
}

int WebWxClient::RemoveGroupMember(const std::string& group, const std::string& member,
                                   ServiceProblem* problem) {
  std::lock_guard<std::mutex> lock(mutex_);
  JsonDoc body;
  body.SetText("DelMemberList", member);
  body.SetText("ChatRoomName", group);
  body.SetText("BaseRequest", BaseRequestJson(s_, DeviceId()), true);
  const std::string url = "https://" + s_.WebHost +
                          "/cgi-bin/mmwebwx-bin/webwxupdatechatroom?fun=delmember&lang=zh_CN&pass_ticket=" +
                          s_.pass_ticket;
  const std::string reply = PostJson(url, body.ToJson(), false, problem);
  if (PassesReplyTest(reply)) return 1;
  // Skipped with a null `problem` or one PostJson already filled, so that reason is kept.
  // Otherwise the failed reply is parsed and handed to RetProblem, and when RetProblem returns
  // false the reply is reported as kMalformed for the web host.
  if (problem != nullptr && problem->ok()) {
    JsonDoc doc;
    const bool parsed = doc.Parse(reply);
    if (!RetProblem(parsed, doc, s_.WebHost, problem)) Report(problem, ServiceProblem::Kind::kMalformed, s_.WebHost);
  }
  return 0;
}

}  // namespace qunbot
