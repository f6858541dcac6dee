// ChatSim::Impl: the simulator's state and its request handling (internal to qb_sim).
//
// One mutex (mu) guards every member below it. Public methods of ChatSim lock it; the handlers lock
// it for the time they read or change the state, never while they wait (fault delays) or write to
// the network. Methods named ...Locked expect the caller to hold it.
#ifndef QUNBOT_SIM_SIM_IMPL_H_
#define QUNBOT_SIM_SIM_IMPL_H_

#include <deque>
#include <map>
#include <mutex>
#include <random>

#include "sim/certificates.h"
#include "sim/chat_sim.h"
#include "sim/reply_layout.h"
#include "sim/sync_history.h"
#include "sim/tls_server.h"

namespace qunbot::sim {

// The tickets of one granted login.
struct Session {
  bool valid = false;
  std::string sid;
  std::string skey;
  std::string passTicket;
  std::string dataTicket;
  std::string authTicket;
};

struct Upload {
  std::string to;
  std::string md5;
  std::size_t size = 0;
};

class ChatSim::Impl {
 public:
  explicit Impl(Options options);

  bool Start();
  void Stop();
  HttpResponse Handle(const HttpRequest& req);

  // State helpers (caller holds mu).
  ContactSeed* FindContactLocked(const std::string& userName);
  std::string AddContactLocked(ContactSeed contact, bool group);
  std::string MakeUserNameLocked(bool group);
  void QueueLocked(const std::string& from, int type, const std::string& content, Json extra = Json::object());
  DefaultScenario SeedDefaultLocked();
  void InjectTextLocked(const std::string& chat, const std::string& sender, const std::string& text,
                        const std::vector<std::string>& mentions);
  void InjectImageLocked(const std::string& group, const std::string& sender, bool withHdLength);
  void InjectLinkLocked(const std::string& group, const std::string& sender, const std::string& title,
                        const std::string& url);
  void InjectFriendRequestLocked(const std::string& userName, const std::string& nickName,
                                 const std::string& ticket, const std::string& content);
  void ClearRecordsLocked();

  // Parts of the handling.
  HttpResponse Protocol(const HttpRequest& req);
  HttpResponse Control(const HttpRequest& req);
  bool HostServes(const HttpRequest& req, const std::string& path) const;
  HttpResponse ErrorAnswer(const std::string& path, int ret) const;

  // Protocol endpoints (caller holds mu).
  HttpResponse Root();
  HttpResponse JsLogin(const HttpRequest& req);
  HttpResponse QrCode(const HttpRequest& req);
  HttpResponse LoginPoll(const HttpRequest& req);
  HttpResponse NewLoginPage(const HttpRequest& req);
  HttpResponse Init(const HttpRequest& req);
  HttpResponse GetContact(const HttpRequest& req);
  HttpResponse SyncCheck(const HttpRequest& req);
  HttpResponse Sync(const HttpRequest& req);
  HttpResponse SendMsg(const HttpRequest& req);
  HttpResponse UploadMedia(const HttpRequest& req);
  HttpResponse SendMsgImg(const HttpRequest& req);
  HttpResponse BatchGetContact(const HttpRequest& req);
  HttpResponse VerifyUser(const HttpRequest& req);
  HttpResponse UpdateChatRoom(const HttpRequest& req);

  // 0 when the request carries the current session's tickets, else the service's 1101.
  int CheckSession(const HttpRequest& req, const Json* body, bool needCookie) const;
  Json ContactJson(const ContactSeed& c, bool withMembers) const;
  // The sync key naming `position` as the message cursor (Key 1); Key 1000 moves on every sync.
  Json SyncKeyJson(long long position) const;
  Json UserJson() const;

  const Options options;
  TlsServer server;
  std::filesystem::path certDir;
  bool ownsCertDir = false;
  CertificateFiles certs;
  int port = 0;
  bool seeded = false;  // Options::seedDefaultScenario done

  mutable std::mutex mu;
  std::mt19937_64 rng{20160613};
  std::string ownUserName;
  std::string ownNickName;
  std::string ownSignature;
  std::vector<ContactSeed> contacts;  // in the order added
  // Login.
  std::string uuid;
  LoginPhase phase = LoginPhase::kWaiting;
  std::string loginTicket;
  int refuseRet = 0;
  int autoPolls = 0;  // polls of the current QR code, for Options::autoLogin
  std::string avatar;
  Session session;
  SyncHistory history;  // every queued message with its position (the sync cursor)
  long long syncs = 0;  // sync answers given, for the moving Key 1000
  std::map<std::string, std::string> friendTickets;  // requester → ticket
  std::map<std::string, std::string> friendNames;    // requester → nickname
  std::map<std::string, Upload> uploads;             // MediaId → upload
  long long nextMsgId = 4821937460123456789LL / 1000;
  // Records.
  std::vector<RecordedRequest> requests;
  std::vector<std::string> delivered;  // MsgIds of every sync answer, in order
  std::vector<SentText> sentTexts;
  std::vector<SentImage> sentImages;
  std::vector<RemovedMember> removedMembers;
  std::vector<AcceptedFriend> acceptedFriends;
  std::vector<FriendRequestSent> friendRequestsSent;
  std::vector<Fault> faults;
};

}  // namespace qunbot::sim

#endif  // QUNBOT_SIM_SIM_IMPL_H_
