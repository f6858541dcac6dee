// Hearing what happened: the push host's sync check and the sync call.
#include "net/http_session.h"
#include "net/json_doc.h"
#include "net/text_helpers.h"
#include "webwx/protocol_parts.h"
#include "webwx/sync_check_sender.h"
#include "webwx/sync_key.h"
#include "webwx/webwx_client.h"

namespace qunbot {
namespace {

// Each `from` character becomes the whole `to` text. Example: ReplaceChar("a|b", '|', "%7C") gives
// "a%7Cb".
std::string ReplaceChar(const std::string& text, char from, const std::string& to) {
  std::string out;
  for (char c : text) {
    if (c == from) {
      out += to;
    } else {
      out += c;
    }
  }
  return out;
}

// A sync reply is taken only when it is whole: JSON that parses, BaseResponse.Ret 0 and sync key
// pairs. Anything else is a failed sync.
bool IsWholeSyncReply(bool parsed, const JsonDoc& reply, const std::string& key) {
  // Ret is compared as text, so only the exact "0" counts.
  return parsed && reply.GetText("BaseResponse.Ret") == "0" && !key.empty();
}

}  // namespace

// Builds the synccheck GET from session state under the lock and hands it to the sender thread;
// the sender refuses it while a check is pending or in flight, and Post's result is not looked at.
void WebWxClient::SyncCheck() {
  // Called on the window thread's timer: never wait, neither for the lock nor for the network.
  std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
  // Skips this round when another call holds the lock or no push host is known yet.
  if (!lock.owns_lock() || s_.PushHost.empty()) return;
  PreparedRequest request;
  // skey has '@' and the sync key text has '|' percent-encoded by ReplaceChar, wxsid goes through
  // UrlEncode, and uin and the device id go in as they are.
  request.url = "https://" + s_.PushHost + "/cgi-bin/mmwebwx-bin/synccheck?r=" + TimestampText() +
                "&skey=" + ReplaceChar(s_.skey, '@', "%40") + "&sid=" + UrlEncode(s_.wxsid) +
                "&uin=" + s_.wxuin + "&deviceid=" + DeviceId() +
                "&synckey=" + ReplaceChar(s_.SyncKeyText, '|', "%7C") + "&_=" + TimestampText();
  request.headers = "Referer: https://" + s_.WebHost + "/";
  request.cookie = s_.CookieJar;
  request.ca_file = service_.CaFile;
  // Released before Post, so the client lock is not held while handing off to the sender, which
  // takes its own lock.
  lock.unlock();
  sync_check_sender_->Post(std::move(request));
}

// Takes no client lock; blocks until the sender has no pending or running check.
void WebWxClient::WaitForSyncCheck() { sync_check_sender_->WaitIdle(); }

int WebWxClient::Sync(std::vector<SyncMessage>& messages) { return Sync(messages, nullptr); }

int WebWxClient::Sync(std::vector<SyncMessage>& messages, ServiceProblem* problem) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Cleared first, so every early return leaves no messages.
  messages.clear();

  JsonDoc body;
  body.SetText("BaseRequest", BaseRequestJson(s_, DeviceId()), true);
  body.SetText("SyncKey", SyncKeyJson(s_.SyncKeyText), true);
  // Example: random digits 123456 give "-1728123456", the number -1728123456.
  body.SetNumber("rr", NumberOf("-1728" + RandomDigits(6)));
  std::string text = body.ToJson();
  // Every backslash is removed from the serialized body, escapes included.
  std::erase(text, '\\');

  HttpSession http;
  UseService(http, service_, connections_);
  // The same timeout for all four phases, as set by SetSyncTimeoutMs.
  http.SetTimeouts(sync_timeout_ms_, sync_timeout_ms_, sync_timeout_ms_, sync_timeout_ms_);
  http.Open("POST", "https://" + s_.WebHost + "/cgi-bin/mmwebwx-bin/webwxsync?sid=" + s_.wxsid +
                        "&skey=" + s_.skey + "&pass_ticket=" + s_.pass_ticket);
  http.SetHeadersWithDefaults("");
  http.SetCookie(s_.CookieJar);
  http.Send(text);
  // Cookies from this reply are merged before the reply is judged, so they are kept even on a
  // failed sync.
  s_.CookieJar = MergeCookies(s_.CookieJar, http.GetCookies());

  JsonDoc reply;
  const bool parsed = reply.ParseUtf8(http.ResponseBody());
  // RetProblem is consulted only when NoReply found a reply.
  if (!NoReply(http, s_.WebHost, problem)) RetProblem(parsed, reply, s_.WebHost, problem);
  std::string key = SyncKeyTextOf(reply);
  // A failed sync keeps the last good key: the next call gets what this one missed.
  if (!IsWholeSyncReply(parsed, reply, key)) return 1;
  // Only a whole reply advances the key.
  s_.SyncKeyText = std::move(key);
  const std::vector<JsonNode> entries = reply.Elements("AddMsgList");
  messages.assign(entries.size(), SyncMessage{});
  for (size_t i = 0; i < entries.size(); ++i) {
    const JsonNode& entry = entries[i];
    SyncMessage& m = messages[i];
    m.FromUserName = entry.GetText("FromUserName");
    m.ToUserName = entry.GetText("ToUserName");
    m.MsgType = entry.GetText("MsgType");
    m.Content = MentionSpacesAsQuestionMarks(entry.GetText("Content"));
    m.MsgId = entry.GetText("MsgId");
    m.NewMsgId = entry.GetText("NewMsgId");
    // For type 37 the sender is taken from RecommendInfo.UserName, and the ticket, nickname and
    // content come from RecommendInfo too.
    if (m.MsgType == "37") {
      m.RecommendInfo.Ticket = entry.GetText("RecommendInfo.Ticket");
      m.FromUserName = entry.GetText("RecommendInfo.UserName");
      m.RecommendInfo.NickName = entry.GetText("RecommendInfo.NickName");
      m.RecommendInfo.Content = entry.GetText("RecommendInfo.Content");
    }
  }
  return 1;
}

void WebWxClient::SetSyncTimeoutMs(int ms) {
  // Sync holds the lock for its whole exchange, so a new value takes effect from the next Sync.
  std::lock_guard<std::mutex> lock(mutex_);
  sync_timeout_ms_ = ms;
}

}  // namespace qunbot
