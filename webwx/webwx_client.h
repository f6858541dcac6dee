// WebWxClient: the robot's one session with the chat service's web protocol.
//
// Holds the session (cookies, login identifiers, tickets, sync key, hosts) and offers one
// operation per protocol call. Every operation makes its own HTTP request objects, performs its
// exchange, updates the session and returns. The operations share one cache of connections
// (HttpConnections), so calls to the same host reuse its connection and TLS session; the requests
// are byte for byte the same, and none is ever sent twice.
//
// Threads: any thread may call any operation. Each client has one mutex; every operation holds
// it for its whole duration, so operations never interleave (a caller may wait for the one in
// progress, at most its HTTP time-outs). SyncCheck is the exception: it never waits for the lock
// and never waits for the network (see there). No operation touches the window or logs anything.
//
// Failures: nothing throws. A transport error, a time-out or an unexpected reply gives the neutral
// value: empty text or bytes, 0, false, empty lists. Secrets (skey, wxsid, pass_ticket,
// webwx_data_ticket, cookies) stay in memory; nothing here prints or writes them.
//
// Texts are local text (GB18030, see net/local_text_codec.h) unless said otherwise; pictures are
// raw bytes. Replies are parsed as they arrive, in UTF-8; each list is read entry by entry.
#ifndef QUNBOT_WEBWX_WEBWX_CLIENT_H_
#define QUNBOT_WEBWX_WEBWX_CLIENT_H_

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "webwx/service_config.h"
#include "webwx/service_problem.h"
#include "webwx/webwx_records.h"

namespace qunbot {

class HttpConnections;
class SyncCheckSender;

// The session fields of a client, in their fixed order. All texts start empty.
struct WebWxSession {
  std::string CookieJar;     // name=value pairs joined by "; "
  std::string uuid;          // login id of the current QR code
  std::string redirect_uri;  // handed over by the login poll on confirmation
  std::string skey;
  std::string wxsid;
  std::string wxuin;         // decimal text
  std::string pass_ticket;
  std::string NickName;      // the account's own names, set by InitSession
  std::string UserName;
  std::string Signature;
  std::string ClientVersion;
  std::string SyncKeyText;   // Key_Val pairs joined by "|"
  std::string WebHost;       // the web host of the redirect; later calls go there
  std::string PushHost;
  std::string webwx_data_ticket;
};

class WebWxClient {
 public:
  explicit WebWxClient(ServiceConfig service = DefaultServiceConfig());
  ~WebWxClient();  // waits for a sync check still on its way (at most its short time-out)
  WebWxClient(const WebWxClient& other);  // duplicates every session field and the service
  WebWxClient& operator=(const WebWxClient&) = delete;

  // --- QR login -----------------------------------------------------------------------------
  // The operations taking a ServiceProblem* say there why they gave the neutral value; the forms
  // without it behave the same.
  //
  // Fetches a new QR code; replaces CookieJar and uuid. The picture bytes, empty on failure
  // (no reply, a login page without a code id, or no picture).
  std::string GetLoginQrCode();
  std::string GetLoginQrCode(ServiceProblem* problem);
  // One login poll. 0 nothing yet (or any unknown code), 1 scanned (`picture` holds the
  // scanning account's avatar), 2 confirmed (redirect_uri, WebHost and PushHost stored).
  // A redirect that is not https:// or does not name a proper host is not taken: 0. The problem
  // tells a poll without a reply (kUnreachable), a reply without a code (kMalformed) and a code
  // other than 408, 201 and 200 (kRefused: the code is no longer valid, for example).
  int WaitForScan(std::string& picture);
  int WaitForScan(std::string& picture, ServiceProblem* problem);
  // Follows the redirect; true when the service granted the session (tickets stored). A login
  // page that is cut short or lacks one of skey, wxsid, wxuin and pass_ticket is no grant
  // (kMalformed); a ret other than "0" is a refusal (kRefused with the ret and the service's
  // message). On failure only CookieJar changes.
  bool CompleteLogin();
  bool CompleteLogin(ServiceProblem* problem);

  // --- Init and contacts --------------------------------------------------------------------
  // Sets NickName, UserName, Signature, ClientVersion and SyncKeyText (empty on failure);
  // the out arguments receive the nickname, the signature and the own user name.
  void InitSession(std::string& nick_name, std::string& signature, std::string& user_name);
  // Replaces `contacts` with one record per entry of the reply, in reply order.
  void LoadContacts(std::vector<Contact>& contacts);

  // --- Sync ---------------------------------------------------------------------------------
  // Builds the push host's sync check and hands it to a background sender; returns at once.
  // Skipped when another operation holds the client or a check is still on its way.
  void SyncCheck();
  // Waits until no sync check is on its way (for tools that exit right after one).
  void WaitForSyncCheck();
  // Replaces `messages` with the new messages and moves SyncKeyText on. Always 1. A failed sync
  // (no reply, a time-out, a reply that is not whole JSON, a BaseResponse.Ret other than 0, or a
  // reply without sync key pairs) gives no messages and keeps SyncKeyText, so the next call asks
  // again from the last good key and nothing in between is lost. The problem tells a call without
  // a reply, an unreadable reply, and a BaseResponse.Ret that is not 0 (kSessionRefused for 1101
  // and 1102).
  int Sync(std::vector<SyncMessage>& messages);
  int Sync(std::vector<SyncMessage>& messages, ServiceProblem* problem);
  // Each of the sync request's four time-outs, in milliseconds (30000 unless set; tests shorten it).
  void SetSyncTimeoutMs(int ms);

  // --- Sending ------------------------------------------------------------------------------
  // 1 when the service accepted the message, else 0.
  int SendText(const std::string& text, const std::string& to);
  int SendImage(const std::string& to, const std::string& picture);

  // --- Groups -------------------------------------------------------------------------------
  // Fills `info` from the service; left as passed when the reply names no group.
  void GetGroupMembers(const std::string& group, GroupInfo& info);

  // --- Relations ----------------------------------------------------------------------------
  // 1 when the service accepted, else 0.
  int AcceptFriend(const std::string& user, const std::string& ticket);
  // "真" on success, "添加验证好友，服务器返回错误" when the reply holds "1205", else "假".
  std::string AddFriend(const std::string& user, const std::string& text);
  int RemoveGroupMember(const std::string& group, const std::string& member);
  int RemoveGroupMember(const std::string& group, const std::string& member, ServiceProblem* problem);

  // The group's batch contact reply as text (local text), empty on failure.
  std::string GetMemberNames(const std::string& group);

  // --- Session access -----------------------------------------------------------------------
  // A copy of the session fields, taken under the lock.
  WebWxSession Session() const;
  // Replaces the session fields (restoring a session, tests).
  void SetSession(const WebWxSession& session);
  const ServiceConfig& Service() const { return service_; }

  // The cookie jar after a reply: new cookies first, old ones of other names after them,
  // deleted and empty-quoted cookies removed. Pure.
  static std::string MergeCookies(const std::string& jar, const std::string& fresh);
  // The name of one cookie item: left of the first "=", blanks trimmed. Pure.
  static std::string CookieName(const std::string& item);
  // The value of the first cookie of that name in the jar; "" when there is none. Pure.
  static std::string CookieValue(const std::string& jar, const std::string& name);

 private:
  // Both need mutex_ held by the caller. BatchGetContact gives the reply body (UTF-8).
  std::string BatchGetContact(const std::string& group);
  std::string PostJson(const std::string& url, const std::string& body, bool raw_utf8,
                       ServiceProblem* problem = nullptr);

  const ServiceConfig service_;
  const std::shared_ptr<HttpConnections> connections_;  // used under mutex_ by the operations
  mutable std::mutex mutex_;
  WebWxSession s_;  // guarded by mutex_
  int sync_timeout_ms_ = 30000;  // guarded by mutex_
  std::unique_ptr<SyncCheckSender> sync_check_sender_;
};

}  // namespace qunbot

#endif  // QUNBOT_WEBWX_WEBWX_CLIENT_H_
