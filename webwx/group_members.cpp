// A group's members, by the batch contact request.
#include "net/http_session.h"
#include "net/json_doc.h"
#include "net/text_helpers.h"
#include "webwx/protocol_parts.h"
#include "webwx/webwx_client.h"

namespace qunbot {

// Caller holds mutex_.
std::string WebWxClient::BatchGetContact(const std::string& group) {
  JsonDoc entry;
  entry.SetText("UserName", group);
  entry.SetText("EncryChatRoomId", "");
  JsonDoc body;
  body.SetText("BaseRequest", BaseRequestJson(s_, DeviceId()), true);
  body.SetNumber("Count", 1);
  body.SetText("List", JsonArray({entry.ToJson()}), true);

  HttpSession http;
  UseServiceCa(http, service_);
  http.Open("POST", "https://" + s_.WebHost + "/cgi-bin/mmwebwx-bin/webwxbatchgetcontact?type=ex&r=" +
                        TimestampText());
  http.SetHeadersWithDefaults("");
  http.SetCookie(s_.CookieJar);
  http.Send(body.ToJson());
  return http.ResponseTextUtf8();
}

void WebWxClient::GetGroupMembers(const std::string& group, GroupInfo& info) {
  std::lock_guard<std::mutex> lock(mutex_);
  JsonDoc reply;
  reply.Parse(BatchGetContact(group));
  int n = reply.Count("ContactList");
  for (int i = 0; i < n; ++i) {
    const std::string contact = "ContactList[" + std::to_string(i) + "]";
    info.UserName = reply.GetText(contact + ".UserName");
    info.NickName = reply.GetText(contact + ".NickName");
    int m = reply.Count(contact + ".MemberList");
    info.Members.assign(m > 0 ? m : 0, GroupMember{});
    for (int j = 0; j < m; ++j) {
      const std::string member = contact + ".MemberList[" + std::to_string(j) + "].";
      GroupMember& g = info.Members[j];
      g.UserName = reply.GetText(member + "UserName");
      g.NickName = reply.GetText(member + "NickName");
      g.DisplayName = reply.GetText(member + "DisplayName");
      if (g.DisplayName.empty()) g.DisplayName = g.NickName;
      g.Sex = reply.GetText(member + "Sex");
      g.Signature = reply.GetText(member + "Signature");
      g.AttrStatus = LowInt32(reply.GetNumber(member + "AttrStatus"));
    }
  }
}

std::string WebWxClient::GetMemberNames(const std::string& group) {
  std::lock_guard<std::mutex> lock(mutex_);
  return BatchGetContact(group);
}

}  // namespace qunbot
