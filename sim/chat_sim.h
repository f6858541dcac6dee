// ChatSim: a local HTTPS stand-in for the chat service, for tests, the demo and debugging by hand.
//
// It answers the service's web protocol (QR login, init, contacts, sync check, sync, sending texts and
// pictures, group members, friend verification, member removal) in the service's own reply layouts,
// holds one account with its contacts and groups, and records everything the client sent. A control
// API on the same port (/sim/..., JSON; see docs/simulator.md) offers what the methods below offer.
//
// Threads: every method may be called from any thread at any time; the server runs on its own
// threads. One mutex guards the whole state; no method holds it while it waits for the network.
// Texts: every text handed in or out is UTF-8. Bytes (pictures, bodies) are std::string.
// Failure: Start() returns false (and logs nothing secret) when the certificates cannot be made or
// the port cannot be bound; read-backs are empty before anything happened. Nothing throws.
// Network: binds 127.0.0.1 only. The host names live under .localhost, which the robot's HTTP client (and libcurl) resolves to
// loopback by itself; the server certificate lists every one of them.
#ifndef QUNBOT_SIM_CHAT_SIM_H_
#define QUNBOT_SIM_CHAT_SIM_H_

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qunbot::sim {

struct Options {
  int port = 0;  // 0: any free port
  std::string primaryWebHost = "wx.localhost";
  std::string secondaryWebHost = "wx2.localhost";
  std::string loginHost = "login.wx.localhost";
  std::string qrCodeHost = "login.weixin.localhost";
  std::string primaryPushHost = "webpush.wx.localhost";
  std::string secondaryPushHost = "webpush.wx2.localhost";
  // The login's redirect names the secondary web host instead of the primary one.
  bool redirectToSecondary = false;
  std::string uin = "1234567890";
  // Empty: a fresh ticket per login that holds a percent escape ("%2B"), as the service's do.
  std::string passTicket;
  // Where the CA and the server certificate go; empty: a fresh temporary folder, removed by Stop().
  std::filesystem::path workDir;
  bool seedDefaultScenario = false;  // SeedDefaultScenario() before serving
  // Plays the phone: the first poll of each new QR code answers 201 (scanned), the next 200.
  bool autoLogin = false;
  // Keep every protocol request for Requests() and every delivered MsgId for DeliveredMsgIds();
  // benchmarks may turn it off to keep memory flat.
  bool recordRequests = true;
  // How many of the newest messages the sync history keeps (see SyncCursor); at least 1.
  std::size_t syncHistory = 10000;
};

// A member of a group as the service holds it.
struct Member {
  std::string userName;
  std::string nickName;
  std::string displayName;  // the name in this group; often empty
  std::uint64_t attrStatus = 0;
};

// A contact: a friend, a group (user name starting "@@") or another account (VerifyFlag != 0).
struct ContactSeed {
  std::string userName{};  // empty: a fresh random one ("@" + 32 hex digits, "@@" + 64 for a group)
  std::string nickName{};  // may hold emoji spans: <span class="emoji emoji1f639"></span>
  std::string remarkName{};
  int sex = 0;
  std::string signature{};
  std::string province{};
  std::string city{};
  int verifyFlag = 0;
  std::uint64_t attrStatus = 0;
  std::vector<Member> members{};  // groups only
};

// One request as it arrived, byte for byte.
struct RecordedRequest {
  std::string method;
  std::string url;  // "https://" + the Host header + the request target
  // The host the client connected to, as "name:port" from its TLS server name (SNI), so a request
  // whose Host line names another host still shows where it went; the Host header when it sent none.
  std::string connectedHost;
  int connection = 0;                    // the connection it came on (numbered from 1 as accepted)
  bool tlsResumed = false;               // that connection resumed an earlier TLS session
  std::vector<std::string> headerLines;  // "Name: value", in the order sent
  std::string body;                      // raw bytes
};

struct SentText {
  std::string to;
  std::string text;
};

struct SentImage {
  std::string to;
  std::string md5;  // 32 lower-case hex digits of the uploaded picture
  std::size_t size = 0;
};

struct RemovedMember {
  std::string group;
  std::string member;
};

struct AcceptedFriend {
  std::string userName;
  std::string ticket;
};

struct FriendRequestSent {  // the client's own friend requests (verifyuser, Opcode 2)
  std::string userName;
  std::string text;
};

// A fault applied to matching protocol requests (never to /sim/...).
enum class FaultKind {
  kDelay,          // wait delayMs, then answer normally
  kDrop,           // close the connection without an answer
  kErrorRet,       // answer with BaseResponse.Ret = ret (window.code / retcode / <ret> for non-JSON)
  kMalformedJson,  // the normal answer with its member separators broken
  kTruncatedJson,  // the first half of the normal answer
  kRefuseUpload,   // the picture upload (POST) answers Ret = ret
};

struct Fault {
  FaultKind kind = FaultKind::kErrorRet;
  std::string pathContains{};  // e.g. "webwxsync"; empty: every protocol request
  std::string method{};        // empty: any method
  int ret = 1;
  int delayMs = 0;
  int count = 1;  // how many requests it applies to; 0 or less: until ClearFaults()
};

// The names the default scenario made, for tests to refer to.
struct DefaultScenario {
  std::string ownUserName;
  std::string ownNickName;
  std::vector<std::string> friends;  // user names
  std::vector<std::string> groups;   // user names; groups[0] has the emoji and big-AttrStatus members
  std::string stranger;              // a user name that is no contact
};

enum class LoginPhase { kWaiting, kScanned, kConfirmed, kLoggedIn };

// The sync cursor. Each queued message gets the next position; a sync answers the kept messages
// after the position that Key 1 of its sync key names (an old key gets them again) and hands back
// a key naming the last one it includes. A sync without Key 1 answers from the acknowledged
// position and acknowledges what it answers. Init hands out a key naming the acknowledged position.
struct SyncCursor {
  long long head = 0;          // position of the newest message (650 before the first)
  long long answered = 0;      // the newest position any sync answer has carried
  long long acknowledged = 0;  // the position the last sync's key named
  std::size_t kept = 0;        // messages in the history (Options::syncHistory at most)
};

class ChatSim {
 public:
  explicit ChatSim(Options options = {});
  ~ChatSim();  // stops the server
  ChatSim(const ChatSim&) = delete;
  ChatSim& operator=(const ChatSim&) = delete;

  bool Start();
  void Stop();
  int Port() const;
  std::filesystem::path CaFile() const;
  std::string HostWithPort(const std::string& host) const;  // "wx.localhost:PORT"
  // INI, UTF-8, section [service]: the six hosts as name:port and CaFile.
  bool WriteServiceFile(const std::filesystem::path& file) const;

  // --- state ---
  DefaultScenario SeedDefaultScenario();
  void SetAccount(const std::string& nickName, const std::string& userName = "");
  std::string AddFriend(const ContactSeed& contact);  // returns the user name
  std::string AddGroup(const ContactSeed& group);     // returns the user name
  bool AddMember(const std::string& group, const Member& member);
  bool RemoveMember(const std::string& group, const std::string& member);
  std::vector<Member> Members(const std::string& group) const;

  // --- login ---
  void ScanQrCode();
  void ConfirmLogin();
  void RefuseLogin(int ret);  // the next login completion answers <ret>ret</ret>
  LoginPhase Phase() const;
  std::string AvatarBytes() const;  // the picture the 201 poll hands out

  // --- messages the next sync delivers ---
  // To a group (user name starting "@@") with a sender: Content = sender + ":<br/>" + "@name" U+2005
  // for each mention + text. To a person, or with an empty sender: the mentions and the text only.
  void InjectText(const std::string& chat, const std::string& sender, const std::string& text,
                  const std::vector<std::string>& mentions = {});
  // Picture (type 3); withHdLength puts hdlength="0" into the content (a plain picture), without it
  // the content carries a non-zero hdlength (as a QR-code picture would).
  void InjectImage(const std::string& group, const std::string& sender, bool withHdLength);
  void InjectLink(const std::string& group, const std::string& sender, const std::string& title,
                  const std::string& url);
  void InjectJoinNotice(const std::string& group, const std::string& text);  // type 10000
  // Adds the invitees to the group as new members (empty DisplayName) and injects the notice
  // "\"inviter\"邀请\"a、b\"加入了群聊". Returns the new members' user names (empty: unknown group).
  std::vector<std::string> InjectInvitation(const std::string& group, const std::string& inviterNickName,
                                            const std::vector<std::string>& inviteeNickNames);
  void InjectFriendRequest(const std::string& userName, const std::string& nickName,
                           const std::string& ticket, const std::string& content);
  // Messages no sync answer has carried yet (answered but unconfirmed ones are not counted:
  // see Cursor() for what the client's keys have acknowledged).
  std::size_t PendingMessages() const;
  SyncCursor Cursor() const;

  // --- read-backs ---
  std::vector<RecordedRequest> Requests() const;  // protocol requests only, oldest first
  // The MsgId of every message in every sync answer, in order: a message delivered again appears
  // again. Kept while Options::recordRequests.
  std::vector<std::string> DeliveredMsgIds() const;
  void ClearRecords();  // requests, deliveries, texts, pictures, removals, friends
  std::vector<SentText> SentTexts() const;
  std::vector<SentImage> SentImages() const;
  std::vector<RemovedMember> RemovedMembers() const;
  std::vector<AcceptedFriend> AcceptedFriends() const;
  std::vector<FriendRequestSent> FriendRequestsSent() const;

  // --- faults ---
  void AddFault(const Fault& fault);
  void ClearFaults();
  void ExpireSession();  // every ticket of the current session turns stale (Ret 1101)

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace qunbot::sim

#endif  // QUNBOT_SIM_CHAT_SIM_H_
