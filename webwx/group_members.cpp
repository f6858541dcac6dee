// A group's members, by the batch contact request.
#include "net/http_session.h"
#include "net/json_doc.h"
#include "net/text_helpers.h"
#include "webwx/protocol_parts.h"
#include "webwx/reply_readers.h"
#include "webwx/webwx_client.h"

namespace qunbot {

// Caller holds mutex_.
std::string WebWxClient::BatchGetContact(const std::string& group) {
  // One entry asks for the group itself, with an empty EncryChatRoomId; Count 1 matches that
  // single entry in List.
  JsonDoc entry;
  entry.SetText("UserName", group);
  entry.SetText("EncryChatRoomId", "");
  JsonDoc body;
  body.SetText("BaseRequest", BaseRequestJson(s_, DeviceId()), true);
  body.SetNumber("Count", 1);
  body.SetText("List", JsonArray({entry.ToJson()}), true);

  HttpSession http;
  UseService(http, service_, connections_);
  http.Open("POST", "https://" + s_.WebHost + "/cgi-bin/mmwebwx-bin/webwxbatchgetcontact?type=ex&r=" +
                        TimestampText());
  http.SetHeadersWithDefaults("");
  http.SetCookie(s_.CookieJar);
  http.Send(body.ToJson());
  return http.ResponseBody();
}

void WebWxClient::GetGroupMembers(const std::string& group, GroupInfo& info) {
  // BatchGetContact expects mutex_ held, so the lock is taken here, around both the request and
  // the read into `info`.
  std::lock_guard<std::mutex> lock(mutex_);
  ReadGroupInfo(BatchGetContact(group), info);
}

std::string WebWxClient::GetMemberNames(const std::string& group) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The whole reply, unparsed, converted from UTF-8 bytes to local text.
  return Utf8BytesToLocal(BatchGetContact(group));
}

}  // namespace qunbot
