/*
 * ChatSim's public methods lock the Impl mutex and forward to Impl helpers whose names end in
 * Locked, which change the contacts, the login phase and the sync history that the protocol
 * handlers serve. Start makes a certificate folder and certificates for every configured host,
 * then starts the HTTPS server with a single callback, Handle, that sends /sim paths to Control
 * and every other path to Protocol. Injected messages are built by QueueLocked in the service's
 * message layout and added to the history, where the next sync finds them. A Locked helper expects
 * its caller to hold mu already. Stop ends the server and deletes the certificate folder only if
 * Start created it.
 */
#include "sim/chat_sim.h"

#include <cstdlib>
#include <fstream>

#include "sim/qr_picture.h"
#include "sim/sim_impl.h"
#include "sim/sim_platform.h"
#include "sim/sim_text.h"

namespace qunbot::sim {
namespace {

// Keeps everything before the first ':', so "wx.localhost:8443" becomes "wx.localhost"; with no
// colon, find returns npos and substr(0, npos) keeps the whole string.
std::string StripPort(const std::string& host) { return host.substr(0, host.find(':')); }

}  // namespace

// The history takes its kept-message limit from the options and 650 as the position before the
// first message. The own user name is drawn once here without the lock, since no other thread can
// see the object yet, so it stays the same across Start and Stop unless SetAccount changes it.
ChatSim::Impl::Impl(Options opts) : options(std::move(opts)), history(options.syncHistory, 650) {
  ownNickName = "群管机器人";
  ownUserName = MakeUserNameLocked(false);
  avatar = AvatarPicture();
}

// The order matters: the folder must exist before the certificates are written, and the
// certificates must exist before the server can load them. A non-zero port means the server is
// already running.
bool ChatSim::Impl::Start() {
  if (port != 0) return false;  // serving already
  if (options.workDir.empty()) {
    if (!MakePrivateTempFolder(certDir)) return false;
    ownsCertDir = true;
  } else {
    certDir = options.workDir;
    // Errors from create_directories are ignored here; an unusable folder then shows up as a
    // MakeCertificates failure.
    std::error_code ec;
    std::filesystem::create_directories(certDir, ec);
  }
  // Every host appears without its port, plus "file." variants of both web hosts and "localhost".
  // With the defaults, the primary web host "wx.localhost" also yields "file.wx.localhost".
  std::vector<std::string> names;
  for (const std::string& host : {options.primaryWebHost, options.secondaryWebHost, options.loginHost,
                                  options.qrCodeHost, options.primaryPushHost, options.secondaryPushHost}) {
    names.push_back(StripPort(host));
  }
  names.push_back("file." + StripPort(options.primaryWebHost));
  names.push_back("file." + StripPort(options.secondaryWebHost));
  names.push_back("localhost");
  if (!MakeCertificates(certDir, names, certs)) return false;
  if (!server.Start(certs.certFile, certs.keyFile, options.port, [this](const HttpRequest& req) { return Handle(req); })) {
    return false;
  }
  // The port is set only after the server is up, so a non-zero port means the simulator is
  // serving.
  std::lock_guard<std::mutex> lock(mu);  // handlers read it under the lock
  port = server.Port();
  return true;
}

// Resetting the port to 0 lets Start run again. A workDir given in the options is left in place;
// only a temporary folder this object made is removed, and removal errors are swallowed by the
// error_code.
void ChatSim::Impl::Stop() {
  server.Stop();
  port = 0;
  if (ownsCertDir) {
    std::error_code ec;
    std::filesystem::remove_all(certDir, ec);
    ownsCertDir = false;
  }
}

// rfind with position 0 tests for a prefix, so "/sim" and "/sim/..." reach Control, while a path
// such as "/simx" goes to Protocol.
HttpResponse ChatSim::Impl::Handle(const HttpRequest& req) {
  if (req.path == "/sim" || req.path.rfind("/sim/", 0) == 0) return Control(req);
  return Protocol(req);
}

// Returns "@" plus 32 hex digits for a person and "@@" plus 64 for a group; rng is shared state,
// which is why the caller must hold mu.
std::string ChatSim::Impl::MakeUserNameLocked(bool group) {
  return (group ? "@@" : "@") + RandomHex(rng, group ? 64 : 32);
}

// A linear search over all contacts. The returned pointer points into the contacts vector, so it
// becomes invalid once a push_back reallocates that vector.
ContactSeed* ChatSim::Impl::FindContactLocked(const std::string& userName) {
  for (ContactSeed& c : contacts) {
    if (c.userName == userName) return &c;
  }
  return nullptr;
}

// A contact without a user name gets a fresh one. A contact whose name already exists replaces the
// old entry whole, members included, instead of being added twice. The return value is the name
// actually used.
std::string ChatSim::Impl::AddContactLocked(ContactSeed contact, bool group) {
  if (contact.userName.empty()) contact.userName = MakeUserNameLocked(group);
  if (ContactSeed* existing = FindContactLocked(contact.userName)) {
    *existing = contact;
  } else {
    contacts.push_back(contact);
  }
  return contact.userName;
}

// Each message takes the next MsgId, stored as a string in MsgId and as a number in NewMsgId, and
// every field starts from a default. The extra fields are then merged one level deep. An object
// merges key by key, so a RecommendInfo holding only UserName keeps the other default members. Any
// other value replaces the default. A key without a default reads as null through entry[key], so
// it is simply set.
void ChatSim::Impl::QueueLocked(const std::string& from, int type, const std::string& content, Json extra) {
  ++nextMsgId;
  Json entry = Json::object();
  entry["MsgId"] = std::to_string(nextMsgId);
  entry["FromUserName"] = from;
  entry["ToUserName"] = ownUserName;
  entry["MsgType"] = type;
  entry["Content"] = content;
  entry["Status"] = 3;
  // Pictures (type 3) get ImgStatus 2; every other type gets 1.
  entry["ImgStatus"] = type == 3 ? 2 : 1;
  entry["CreateTime"] = static_cast<long long>(time(nullptr));
  entry["VoiceLength"] = 0;
  entry["PlayLength"] = 0;
  entry["FileName"] = "";
  entry["FileSize"] = "";
  entry["MediaId"] = "";
  entry["Url"] = "";
  entry["AppMsgType"] = 0;
  entry["StatusNotifyCode"] = 0;
  entry["StatusNotifyUserName"] = "";
  entry["RecommendInfo"] = Json{{"UserName", ""}, {"NickName", ""}, {"QQNum", 0},     {"Province", ""},
                                {"City", ""},     {"Content", ""},  {"Signature", ""}, {"Alias", ""},
                                {"Scene", 0},     {"VerifyFlag", 0}, {"AttrStatus", 0}, {"Sex", 0},
                                {"Ticket", ""},   {"OpCode", 0}};
  entry["ForwardFlag"] = 0;
  entry["AppInfo"] = Json{{"AppID", ""}, {"Type", 0}};
  entry["HasProductId"] = 0;
  entry["Ticket"] = "";
  entry["ImgHeight"] = 0;
  entry["ImgWidth"] = 0;
  entry["SubMsgType"] = 0;
  entry["NewMsgId"] = nextMsgId;
  entry["OriContent"] = "";
  entry["EncryFileName"] = "";
  for (const auto& [key, value] : extra.items()) {
    if (value.is_object() && entry[key].is_object()) {
      for (const auto& [k, v] : value.items()) entry[key][k] = v;
    } else {
      entry[key] = value;
    }
  }
  history.Add(std::move(entry));
}

// Resets the own nick name and signature but keeps the own user name. Every contact is added with
// an empty user name, so each call adds a fresh set of contacts with new random names alongside
// any earlier ones. The stranger's name is drawn but never added as a contact.
DefaultScenario ChatSim::Impl::SeedDefaultLocked() {
  DefaultScenario s;
  ownNickName = "群管机器人";
  ownSignature = "有事请留言";
  s.ownUserName = ownUserName;
  s.ownNickName = ownNickName;
  auto person = [&](const std::string& nick, const std::string& remark, int sex, const std::string& province,
                    const std::string& city, std::uint64_t attr) {
    ContactSeed c;
    c.nickName = nick;
    c.remarkName = remark;
    c.sex = sex;
    c.province = province;
    c.city = city;
    c.attrStatus = attr;
    c.signature = "今天也要加油";
    return AddContactLocked(c, false);
  };
  s.friends.push_back(person("张三", "", 1, "广东", "深圳", 33656933));
  s.friends.push_back(person("李四<span class=\"emoji emoji1f639\"></span>", "老李", 1, "北京", "", 2147584061ULL));
  s.friends.push_back(person("Alice \"A\" O'Neil\\", "", 2, "", "", 0));
  ContactSeed official;
  official.nickName = "服务通知";
  official.verifyFlag = 24;
  AddContactLocked(official, false);

  // These references into s.friends stay valid only because nothing is pushed onto s.friends after
  // this point.
  const std::string& zhang = s.friends[0];
  const std::string& li = s.friends[1];
  ContactSeed g1;
  g1.nickName = "测试群<span class=\"emoji emoji1f389\"></span>";
  // Each entry is {userName, nickName, displayName, attrStatus}. The members given fresh names
  // exist only inside the group and are not contacts.
  g1.members = {
      {ownUserName, ownNickName, "", 0},
      {zhang, "张三", "", 33656933},
      {li, "李四<span class=\"emoji emoji1f639\"></span>", "李老师", 2147584061ULL},
      {MakeUserNameLocked(false), "王五", "", 4294967295ULL},
      {MakeUserNameLocked(false), "赵六<span class=\"emoji emoji1f602\"></span>", "", 102503},
      {MakeUserNameLocked(false), "Bob", "鲍勃", 3221225472ULL},
  };
  s.groups.push_back(AddContactLocked(g1, true));
  ContactSeed g2;
  g2.nickName = "吃货群";
  g2.members = {{ownUserName, ownNickName, "群主", 0},
                {zhang, "张三", "", 33656933},
                {MakeUserNameLocked(false), "小明", "", 235687}};
  s.groups.push_back(AddContactLocked(g2, true));
  ContactSeed g3;
  g3.nickName = "空群";
  g3.members = {{ownUserName, ownNickName, "", 0}};
  s.groups.push_back(AddContactLocked(g3, true));
  s.stranger = MakeUserNameLocked(false);
  return s;
}

// --- ChatSim ---

ChatSim::ChatSim(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

// Stopping in the destructor also removes a temporary certificate folder.
ChatSim::~ChatSim() { Stop(); }

// Seeding happens at most once per object, because seeded stays true after a Stop, so a restart
// keeps the contacts it already has. The port check comes first so that a second Start while
// serving does not seed again.
bool ChatSim::Start() {
  if (impl_->port != 0) return false;  // serving already
  if (impl_->options.seedDefaultScenario && !impl_->seeded) {
    SeedDefaultScenario();
    impl_->seeded = true;
  }
  return impl_->Start();
}

void ChatSim::Stop() { impl_->Stop(); }

int ChatSim::Port() const { return impl_->port; }

std::filesystem::path ChatSim::CaFile() const { return impl_->certs.caFile; }

// Uses the current port, so before Start the result ends in ":0".
std::string ChatSim::HostWithPort(const std::string& host) const {
  return StripPort(host) + ":" + std::to_string(impl_->port);
}

// Needs a started simulator to write the real port and CA path. Lines end with CRLF, and the file
// is truncated. Closing before testing the stream makes a failed open, write or flush all return
// false.
bool ChatSim::WriteServiceFile(const std::filesystem::path& file) const {
  const Options& o = impl_->options;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << "[service]\r\n"
      << "PrimaryWebHost=" << HostWithPort(o.primaryWebHost) << "\r\n"
      << "SecondaryWebHost=" << HostWithPort(o.secondaryWebHost) << "\r\n"
      << "LoginHost=" << HostWithPort(o.loginHost) << "\r\n"
      << "QrCodeHost=" << HostWithPort(o.qrCodeHost) << "\r\n"
      << "PrimaryPushHost=" << HostWithPort(o.primaryPushHost) << "\r\n"
      << "SecondaryPushHost=" << HostWithPort(o.secondaryPushHost) << "\r\n"
      << "CaFile=" << CaFile().string() << "\r\n";
  out.close();
  return static_cast<bool>(out);
}

DefaultScenario ChatSim::SeedDefaultScenario() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->SeedDefaultLocked();
}

// An empty user name keeps the current one.
void ChatSim::SetAccount(const std::string& nickName, const std::string& userName) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->ownNickName = nickName;
  if (!userName.empty()) impl_->ownUserName = userName;
}

std::string ChatSim::AddFriend(const ContactSeed& contact) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->AddContactLocked(contact, false);
}

std::string ChatSim::AddGroup(const ContactSeed& group) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->AddContactLocked(group, true);
}

// Does not check that the contact is a group. A member with a known user name is replaced where it
// stands; otherwise the member is appended at the end.
bool ChatSim::AddMember(const std::string& group, const Member& member) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  ContactSeed* g = impl_->FindContactLocked(group);
  if (g == nullptr) return false;
  Member m = member;
  if (m.userName.empty()) m.userName = impl_->MakeUserNameLocked(false);
  for (Member& existing : g->members) {
    if (existing.userName == m.userName) {
      existing = m;
      return true;
    }
  }
  g->members.push_back(m);
  return true;
}

bool ChatSim::RemoveMember(const std::string& group, const std::string& member) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  ContactSeed* g = impl_->FindContactLocked(group);
  if (g == nullptr) return false;
  // std::erase_if returns how many members were erased, so the result is false when nobody
  // matched.
  return std::erase_if(g->members, [&](const Member& m) { return m.userName == member; }) > 0;
}

// Returns a copy. An unknown group and a group with no members both give an empty list.
std::vector<Member> ChatSim::Members(const std::string& group) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  ContactSeed* g = impl_->FindContactLocked(group);
  return g == nullptr ? std::vector<Member>{} : g->members;
}

void ChatSim::ScanQrCode() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // Scanning works from waiting and from logged in, so a new login can start again; a confirmed
  // login stays confirmed.
  if (impl_->phase == LoginPhase::kWaiting || impl_->phase == LoginPhase::kLoggedIn) impl_->phase = LoginPhase::kScanned;
}

void ChatSim::ConfirmLogin() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // A ticket is drawn only on the change into confirmed, so repeated confirmations keep the same
  // 24-character ticket.
  if (impl_->phase != LoginPhase::kConfirmed) {
    impl_->phase = LoginPhase::kConfirmed;
    impl_->loginTicket = RandomAlnum(impl_->rng, 24);
  }
}

void ChatSim::RefuseLogin(int ret) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->refuseRet = ret;
}

LoginPhase ChatSim::Phase() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->phase;
}

std::string ChatSim::AvatarBytes() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->avatar;
}

void ChatSim::Impl::InjectTextLocked(const std::string& chat, const std::string& sender, const std::string& text,
                                     const std::vector<std::string>& mentions) {
  std::string body;
  for (const std::string& name : mentions) body += "@" + name + "\u2005";
  body += text;
  const bool group = chat.rfind("@@", 0) == 0;
  QueueLocked(chat, 1, group && !sender.empty() ? sender + ":<br/>" + body : body);
}

void ChatSim::InjectText(const std::string& chat, const std::string& sender, const std::string& text,
                         const std::vector<std::string>& mentions) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->InjectTextLocked(chat, sender, text, mentions);
}

// The content is HTML-escaped XML with <br/> line breaks, and its md5 and AES keys are random.
// Unlike a text, the sender prefix is added whenever a sender is given, whatever the chat. The
// extra fields set ImgHeight and ImgWidth to the 100 by 75 size of the thumbnail in the XML.
void ChatSim::Impl::InjectImageLocked(const std::string& group, const std::string& sender, bool withHdLength) {
  std::string md5 = RandomHex(rng, 32);
  std::string xml = "&lt;?xml version=\"1.0\"?&gt;<br/>&lt;msg&gt;<br/>\t&lt;img aeskey=\"" + RandomHex(rng, 32) +
                    "\" encryver=\"1\" cdnthumbaeskey=\"" + RandomHex(rng, 32) +
                    "\" cdnthumburl=\"3053020100044c304a02010002\" cdnthumblength=\"3375\" cdnthumbheight=\"100\" "
                    "cdnthumbwidth=\"75\" cdnmidheight=\"0\" cdnmidwidth=\"0\" cdnhdheight=\"0\" cdnhdwidth=\"0\" "
                    "cdnmidimgurl=\"3053020100044c304a02010002\" length=\"10434\" " +
                    std::string(withHdLength ? "hdlength=\"0\" " : "cdnbigimgurl=\"3053020100044c\" hdlength=\"52311\" ") +
                    "md5=\"" + md5 + "\" /&gt;<br/>&lt;/msg&gt;<br/>";
  QueueLocked(group, 3, sender.empty() ? xml : sender + ":<br/>" + xml,
                     Json{{"ImgHeight", 100}, {"ImgWidth", 75}});
}

void ChatSim::InjectImage(const std::string& group, const std::string& sender, bool withHdLength) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->InjectImageLocked(group, sender, withHdLength);
}

// The title and URL go into the XML as given, with no escaping. The message is type 49 with
// AppMsgType 5, and FileName and Url repeat the title and link.
void ChatSim::Impl::InjectLinkLocked(const std::string& group, const std::string& sender, const std::string& title,
                         const std::string& url) {
  std::string xml = "&lt;?xml version=\"1.0\"?&gt;<br/>&lt;msg&gt;<br/>\t&lt;appmsg appid=\"\" sdkver=\"0\"&gt;<br/>"
                    "\t\t&lt;title&gt;" + title + "&lt;/title&gt;<br/>\t\t&lt;type&gt;5&lt;/type&gt;<br/>"
                    "\t\t&lt;url&gt;" + url + "&lt;/url&gt;<br/>\t&lt;/appmsg&gt;<br/>&lt;/msg&gt;<br/>";
  QueueLocked(group, 49, sender.empty() ? xml : sender + ":<br/>" + xml,
                     Json{{"FileName", title}, {"Url", url}, {"AppMsgType", 5}});
}

void ChatSim::InjectLink(const std::string& group, const std::string& sender, const std::string& title,
                         const std::string& url) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->InjectLinkLocked(group, sender, title, url);
}

// The notice comes from the group itself and gets no sender prefix.
void ChatSim::InjectJoinNotice(const std::string& group, const std::string& text) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->QueueLocked(group, 10000, text);
}

// The ticket and nick name are stored by user name, and a second request for the same user
// overwrites them. The message comes from "fmessage" as type 37. Its RecommendInfo is merged into
// the default one, so fields it omits, such as QQNum, keep their defaults.
void ChatSim::Impl::InjectFriendRequestLocked(const std::string& userName, const std::string& nickName,
                                  const std::string& ticket, const std::string& content) {
  friendTickets[userName] = ticket;
  friendNames[userName] = nickName;
  std::string xml = "&lt;msg fromusername=\"wxid_" + RandomAlnum(rng, 12) + "\" encryptusername=\"" +
                    userName + "\" fromnickname=\"" + nickName + "\" content=\"" + content +
                    "\" scene=\"30\" ticket=\"" + ticket + "\" opcode=\"2\" sex=\"1\" /&gt;";
  QueueLocked("fmessage", 37, xml,
                     Json{{"RecommendInfo", Json{{"UserName", userName},
                                                 {"NickName", nickName},
                                                 {"Content", content},
                                                 {"Scene", 30},
                                                 {"Ticket", ticket},
                                                 {"OpCode", 2},
                                                 {"Sex", 1}}}});
}

void ChatSim::InjectFriendRequest(const std::string& userName, const std::string& nickName,
                                  const std::string& ticket, const std::string& content) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->InjectFriendRequestLocked(userName, nickName, ticket, content);
}

// An unknown group adds nothing and queues nothing. Each invitee gets a fresh user name and is
// appended without a duplicate check, and the nick names are joined with "、". An empty invitee
// list still queues a notice with an empty name between the quotes.
std::vector<std::string> ChatSim::InjectInvitation(const std::string& group, const std::string& inviterNickName,
                                                   const std::vector<std::string>& inviteeNickNames) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  ContactSeed* g = impl_->FindContactLocked(group);
  if (g == nullptr) return {};
  std::vector<std::string> added;
  std::string names;
  for (const std::string& nick : inviteeNickNames) {
    added.push_back(impl_->MakeUserNameLocked(false));
    g->members.push_back(Member{added.back(), nick, "", 102503});
    names += (names.empty() ? "" : "、") + nick;
  }
  impl_->QueueLocked(group, 10000, "\"" + inviterNickName + "\"邀请\"" + names + "\"加入了群聊");
  return added;
}

std::size_t ChatSim::PendingMessages() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->history.Waiting();
}

SyncCursor ChatSim::Cursor() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  const SyncHistory& h = impl_->history;
  // The history's counters are read in the field order of SyncCursor.
  return {h.Head(), h.Answered(), h.Acknowledged(), h.Kept()};
}

std::vector<std::string> ChatSim::DeliveredMsgIds() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->delivered;
}

std::vector<RecordedRequest> ChatSim::Requests() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->requests;
}

// Only the record lists are cleared. Contacts, the history, faults and the stored friend tickets
// all remain.
void ChatSim::Impl::ClearRecordsLocked() {
  requests.clear();
  delivered.clear();
  sentTexts.clear();
  sentImages.clear();
  removedMembers.clear();
  acceptedFriends.clear();
  friendRequestsSent.clear();
}

void ChatSim::ClearRecords() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->ClearRecordsLocked();
}

std::vector<SentText> ChatSim::SentTexts() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->sentTexts;
}

std::vector<SentImage> ChatSim::SentImages() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->sentImages;
}

std::vector<RemovedMember> ChatSim::RemovedMembers() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->removedMembers;
}

std::vector<AcceptedFriend> ChatSim::AcceptedFriends() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->acceptedFriends;
}

std::vector<FriendRequestSent> ChatSim::FriendRequestsSent() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->friendRequestsSent;
}

// Faults keep the order in which they were added.
void ChatSim::AddFault(const Fault& fault) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->faults.push_back(fault);
}

void ChatSim::ClearFaults() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->faults.clear();
}

// Marks the current session invalid without changing the login phase.
void ChatSim::ExpireSession() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->session.valid = false;
}

}  // namespace qunbot::sim
