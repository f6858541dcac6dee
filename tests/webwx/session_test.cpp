// Init, contacts, sync and the sync check against the simulator.
#include <gtest/gtest.h>

#include <regex>

#include "net/text_helpers.h"
#include "tests/webwx/sim_fixture.h"
#include "webwx/sync_key.h"

namespace qunbot {
namespace {

using SessionTest = SimTest;

// Four header lines every JSON POST must carry; init checks each one is present at any position.
const char* kJsonHeaders[] = {
    "Connection: keep-alive",
    "Accept: application/json, text/plain, */*",
    "User-Agent: Mozilla/5.0 (Windows NT 10.0) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/51.0.2704.63 Safari/537.36",
    "Content-Type: application/json;charset=UTF-8",
};

TEST_F(SessionTest, InitSendsTheFixedHeadersAndReadsWhoWeAre) {
  LogIn();
  const WebWxSession before = client_->Session();
  std::string nick, signature, user;
  client_->InitSession(nick, signature, user);

  sim::RecordedRequest init = OnlyRequestTo("webwxinit");
  EXPECT_EQ(init.method, "POST");
  EXPECT_EQ(init.url, "https://" + Host("wx.localhost") +
                          "/cgi-bin/mmwebwx-bin/webwxinit?r=-1747024806&lang=zh_CN&pass_ticket=" +
                          before.pass_ticket);
  EXPECT_TRUE(HasHeaderLine(init, "Host: " + Host("wx.localhost")));
  EXPECT_TRUE(HasHeaderLine(init, "Referer: https://" + Host("wx.localhost") + "/"));
  for (const char* line : kJsonHeaders) EXPECT_TRUE(HasHeaderLine(init, line)) << line;
  // Unlike the QR start-page fetch, which sends Accept-Language: zh-cn, the JSON calls get no
  // header beyond the ones set for them.
  EXPECT_EQ(HeaderValue(init, "Accept-Language"), "");  // no defaults added
  EXPECT_EQ(FirstHeaderLines(init, 7), JsonPostBlock(Host("wx.localhost"), before.CookieJar));
  EXPECT_EQ(init.connectedHost, Host("wx.localhost"));
  EXPECT_EQ(HeaderValue(init, "Cookie"), before.CookieJar);
  // Init sends Uin as a quoted string, while the sync, send and upload bodies send it as a bare
  // number.
  EXPECT_TRUE(std::regex_match(
      init.body, std::regex(R"(\{"BaseRequest":\{"Uin":"1234567890","Sid":"[^"]+","Skey":"[^"]+",)"
                            R"("DeviceID":"e[0-9]{15}"\}\})")))
      << init.body;

  const WebWxSession after = client_->Session();
  // The names come back in local text: the expected values are the scenario's UTF-8 names passed
  // through Utf8ToLocal.
  EXPECT_EQ(user, Utf8ToLocal(scenario_.ownUserName));
  EXPECT_EQ(nick, Utf8ToLocal(scenario_.ownNickName));
  EXPECT_EQ(after.UserName, user);
  EXPECT_EQ(after.NickName, nick);
  EXPECT_EQ(after.Signature, signature);
  EXPECT_FALSE(after.ClientVersion.empty());
  // SyncKeyText holds number pairs joined by '_' and separated by '|', for example 1_100|2_200.
  EXPECT_TRUE(std::regex_match(after.SyncKeyText, std::regex(R"([0-9]+_[0-9]+(\|[0-9]+_[0-9]+)*)")))
      << after.SyncKeyText;
}

// After a redirect to the secondary web host every call goes there; the fixed blocks keep naming
// their own hosts, and the upload's pre-request keeps the primary host.
TEST_F(SessionTest, SecondaryWebHostTakesEveryCallWhileFixedBlocksKeepTheirNames) {
  sim::Options options;
  options.redirectToSecondary = true;
  StartSim(options);
  const std::string primary = Host("wx.localhost");
  const std::string secondary = Host("wx2.localhost");
  client_->GetLoginQrCode();
  sim_->ScanQrCode();
  sim_->ConfirmLogin();
  ASSERT_TRUE(PollUntil(2));
  ASSERT_TRUE(client_->CompleteLogin());
  const std::string jar = client_->Session().CookieJar;
  sim_->ClearRecords();
  std::string nick, signature, user;
  client_->InitSession(nick, signature, user);
  ASSERT_FALSE(user.empty());
  sim::RecordedRequest init = OnlyRequestTo("webwxinit");
  EXPECT_EQ(init.connectedHost, secondary);
  // Init connected to the secondary host, yet its header block still names the primary host.
  EXPECT_EQ(FirstHeaderLines(init, 7), JsonPostBlock(primary, jar));

  const std::string group = scenario_.groups.at(0);
  std::vector<Contact> contacts;
  client_->LoadContacts(contacts);
  std::vector<SyncMessage> messages;
  client_->Sync(messages);
  GroupInfo info;
  client_->GetGroupMembers(group, info);
  client_->RemoveGroupMember(group, "@nobody");
  client_->AcceptFriend("@nobody", "ticket");
  EXPECT_EQ(client_->SendText("hi", group), 1);
  // Each call must connect to the secondary host; the '?' in webwxsendmsg? matches only the text
  // send, not webwxsendmsgimg.
  for (const char* path : {"webwxgetcontact", "webwxsync", "webwxbatchgetcontact", "webwxupdatechatroom",
                           "webwxverifyuser", "webwxsendmsg?"}) {
    EXPECT_EQ(OnlyRequestTo(path).connectedHost, secondary) << path;
  }
  // The text send's Host line names the secondary host here, as it also does after a primary login
  // in the send tests.
  EXPECT_EQ(HeaderValue(OnlyRequestTo("webwxsendmsg?"), "Host"), secondary);

  sim_->ClearRecords();
  EXPECT_EQ(client_->SendImage(group, "picture"), 1);
  std::vector<sim::RecordedRequest> image = sim_->Requests();
  ASSERT_EQ(image.size(), 3u);
  // The preflight keeps file. plus the primary host, while the upload and the image send follow
  // the secondary host.
  EXPECT_EQ(image[0].connectedHost, "file." + primary);
  EXPECT_EQ(image[1].connectedHost, "file." + secondary);
  EXPECT_EQ(image[2].connectedHost, secondary);
}

TEST_F(SessionTest, ContactsFlattenEmojiAndFillRemarkAndRegion) {
  sim::ContactSeed plain;
  plain.nickName = U8(u8"A<span class=\"emoji emoji1f639\"></span>B");
  plain.province = U8(u8"广东");
  plain.city = U8(u8"深圳");
  plain.sex = 1;
  plain.signature = U8(u8"签名 \"quoted\"");
  // 4294967295 is 2^32 - 1, which must be read back as the 32-bit signed value -1.
  plain.attrStatus = 4294967295u;
  const std::string plain_user = sim_->AddFriend(plain);
  sim::ContactSeed remarked;
  remarked.nickName = "Bob";
  remarked.remarkName = U8(u8"老王");
  remarked.verifyFlag = 8;
  const std::string remarked_user = sim_->AddFriend(remarked);
  LogIn();

  std::vector<Contact> contacts(3);  // replaced, not appended to
  client_->LoadContacts(contacts);
  sim::RecordedRequest request = OnlyRequestTo("webwxgetcontact");
  const WebWxSession session = client_->Session();
  EXPECT_TRUE(std::regex_match(
      request.url, std::regex(".*/cgi-bin/mmwebwx-bin/webwxgetcontact\\?pass_ticket=[^&]+&r=[0-9]{13}"
                              "&seq=0&skey=[^&]+")))
      << request.url;
  EXPECT_NE(request.url.find("skey=" + session.skey), std::string::npos);
  EXPECT_TRUE(HasHeaderLine(request, "Content-Type: application/x-www-form-urlencoded"));

  const Contact* a = nullptr;
  const Contact* b = nullptr;
  int groups = 0;
  for (const Contact& c : contacts) {
    if (c.UserName == plain_user) a = &c;
    if (c.UserName == remarked_user) b = &c;
    // A user name with exactly two '@' is counted as a group, and that count must equal the
    // scenario's groups.
    if (CountOccurrences(c.UserName, "@") == 2) ++groups;
  }
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The emoji markup flattens to exactly this text, and a contact without a remark name gets its
  // nickname as RemarkName.
  EXPECT_EQ(a->NickName, "Aemoji emoji1f639 B");
  EXPECT_EQ(a->RemarkName, a->NickName);
  // Region joins province and city with no separator. Sex and VerifyFlag are decimal text, 0 when
  // unset, and the signature's quotes arrive unescaped, all in local text.
  EXPECT_EQ(a->Region, "广东深圳");
  EXPECT_EQ(a->Sex, "1");
  EXPECT_EQ(a->VerifyFlag, "0");
  EXPECT_EQ(a->Signature, "签名 \"quoted\"");
  EXPECT_EQ(a->AttrStatus, -1);
  EXPECT_EQ(b->NickName, "Bob");
  EXPECT_EQ(b->RemarkName, "老王");
  EXPECT_EQ(b->VerifyFlag, "8");
  EXPECT_EQ(groups, static_cast<int>(scenario_.groups.size()));
}

TEST_F(SessionTest, EmptyContactReplyEmptiesTheList) {
  // Without seeded contacts the reply holds none, and the two placeholder entries must be cleared,
  // not kept.
  StartSim(sim::Options{}, /*seed=*/false);
  LogIn();
  std::vector<Contact> contacts(2);
  client_->LoadContacts(contacts);
  EXPECT_TRUE(contacts.empty());
}

// The part of a sync body that the client must build from its session.
std::string ExpectedSyncPrefix(const WebWxSession& s) {
  // Uin goes unquoted, and the prefix stops at DeviceID's leading 'e' because the 15 digits after
  // it vary.
  return "{\"BaseRequest\":{\"Uin\":" + s.wxuin + ",\"Sid\":\"" + s.wxsid + "\",\"Skey\":\"" + s.skey +
         "\",\"DeviceID\":\"e";
}

TEST_F(SessionTest, SyncSendsTheKeyAndReadsMessagesInOrder) {
  LogIn();
  const std::string group = scenario_.groups.at(0);
  const std::string sender = sim_->Members(group).at(0).userName;
  sim_->InjectText(group, sender, U8(u8"第一条"));
  sim_->InjectText(group, sender, "second \"two\"");
  const WebWxSession before = client_->Session();

  // Five placeholders must be replaced by exactly the two injected messages, in the order they
  // were injected.
  std::vector<SyncMessage> messages(5);
  EXPECT_EQ(client_->Sync(messages), 1);
  sim::RecordedRequest sync = OnlyRequestTo("webwxsync");
  EXPECT_EQ(sync.url, "https://" + Host("wx.localhost") + "/cgi-bin/mmwebwx-bin/webwxsync?sid=" +
                          before.wxsid + "&skey=" + before.skey + "&pass_ticket=" + before.pass_ticket);
  EXPECT_TRUE(HasHeaderLine(sync, "Referer: " + sync.url));
  // The body starts with the session's base request, carries SyncKey as SyncKeyJson of the stored
  // key text, and ends with an rr field of -1728 followed by six digits.
  EXPECT_EQ(sync.body.rfind(ExpectedSyncPrefix(before), 0), 0u) << sync.body;
  EXPECT_NE(sync.body.find(",\"SyncKey\":" + SyncKeyJson(before.SyncKeyText) + ","), std::string::npos)
      << sync.body;
  EXPECT_TRUE(std::regex_search(sync.body, std::regex(R"("DeviceID":"e[0-9]{15}"\},)")));
  EXPECT_TRUE(std::regex_search(sync.body, std::regex(R"(,"rr":-1728[0-9]{6}\}$)"))) << sync.body;
  // The body must contain no backslash, so none of its values may be written with JSON escapes.
  EXPECT_EQ(sync.body.find('\\'), std::string::npos);

  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].FromUserName, group);
  EXPECT_EQ(messages[0].MsgType, "1");
  // Group messages put the sender's user name and <br/> before the text; the inner quotes arrive
  // unescaped.
  EXPECT_EQ(messages[0].Content, sender + ":<br/>第一条");
  EXPECT_EQ(messages[1].Content, sender + ":<br/>second \"two\"");
  EXPECT_TRUE(messages[0].RecommendInfo.Ticket.empty());
  // The ids by which a message delivered again is known.
  const std::vector<std::string> delivered = sim_->DeliveredMsgIds();
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(messages[0].MsgId, delivered[0]);
  EXPECT_EQ(messages[1].MsgId, delivered[1]);
  EXPECT_EQ(messages[0].NewMsgId, delivered[0]);
  EXPECT_NE(messages[0].MsgId, messages[1].MsgId);
  // A successful sync replaces the stored key with the one from the reply.
  const std::string moved = client_->Session().SyncKeyText;
  EXPECT_NE(moved, before.SyncKeyText);

  // Nothing new: an empty list, and the next body carries the moved key.
  sim_->ClearRecords();
  EXPECT_EQ(client_->Sync(messages), 1);
  EXPECT_TRUE(messages.empty());
  EXPECT_NE(OnlyRequestTo("webwxsync").body.find(SyncKeyJson(moved)), std::string::npos);
}

TEST_F(SessionTest, FriendRequestNamesTheRequester) {
  LogIn();
  sim_->InjectFriendRequest("@requester", U8(u8"小明"), "ticket-1", U8(u8"我是小明"));
  std::vector<SyncMessage> messages;
  client_->Sync(messages);
  ASSERT_EQ(messages.size(), 1u);
  // A friend request arrives as MsgType 37 from the requester, with the ticket AcceptFriend takes
  // and the requester's nickname in local text.
  EXPECT_EQ(messages[0].MsgType, "37");
  EXPECT_EQ(messages[0].FromUserName, "@requester");
  EXPECT_EQ(messages[0].RecommendInfo.Ticket, "ticket-1");
  EXPECT_EQ(messages[0].RecommendInfo.NickName, "小明");
}

// A failed sync keeps the last good key (the service's cursor), so the next call fetches what the
// failed one missed. Failed: no reply, a time-out, a truncated or malformed reply, an error Ret, a
// reply without a sync key.
TEST_F(SessionTest, FailedSyncKeepsTheLastGoodKeyAndLosesNothing) {
  LogIn();
  // A 1000 ms time-out against a 3000 ms delay makes the first case fail by time-out rather than
  // by its reply.
  client_->SetSyncTimeoutMs(1000);
  sim::Fault late = FaultOn(sim::FaultKind::kDelay, "webwxsync");
  late.delayMs = 3000;  // past the time-out
  const struct Case {
    const char* name;
    sim::Fault fault;
  } cases[] = {
      {"delay past the time-out", late},
      {"drop", FaultOn(sim::FaultKind::kDrop, "webwxsync")},
      {"truncated", FaultOn(sim::FaultKind::kTruncatedJson, "webwxsync")},
      {"malformed", FaultOn(sim::FaultKind::kMalformedJson, "webwxsync")},
      {"error Ret", FaultOn(sim::FaultKind::kErrorRet, "webwxsync", 1100)},
      {"no sync key", FaultOn(sim::FaultKind::kErrorRet, "webwxsync", 0)},
  };
  const std::string group = scenario_.groups.at(0);
  for (const Case& c : cases) {
    // Each case injects one message and fails to fetch it; then a plain sync must send the
    // unchanged key and receive that message.
    const std::string good = client_->Session().SyncKeyText;
    sim_->InjectText(group, scenario_.friends.at(0), c.name);
    sim_->AddFault(c.fault);
    // One placeholder shows that the list is emptied even when the sync fails.
    std::vector<SyncMessage> messages(1);
    EXPECT_EQ(client_->Sync(messages), 1) << c.name;
    EXPECT_TRUE(messages.empty()) << c.name;
    EXPECT_EQ(client_->Session().SyncKeyText, good) << c.name;

    sim_->ClearRecords();
    client_->Sync(messages);
    EXPECT_NE(OnlyRequestTo("webwxsync").body.find(",\"SyncKey\":" + SyncKeyJson(good) + ","),
              std::string::npos) << c.name;
    ASSERT_EQ(messages.size(), 1u) << c.name;
    EXPECT_EQ(messages[0].Content, scenario_.friends.at(0) + ":<br/>" + c.name);
    EXPECT_NE(client_->Session().SyncKeyText, good) << c.name;
  }
}

TEST_F(SessionTest, SyncCheckGoesToThePushHostInTheBackground) {
  LogIn();
  const WebWxSession s = client_->Session();
  // SyncCheck runs in the background, so WaitForSyncCheck must return before the records are read.
  client_->SyncCheck();
  client_->WaitForSyncCheck();
  sim::RecordedRequest check = OnlyRequestTo("synccheck");
  EXPECT_EQ(check.method, "GET");
  // In the expected query, skey has '@' as %40, sid goes through UrlEncode, uin is raw, and the
  // sync key has '|' as %7C, so 1_100|2_200 becomes 1_100%7C2_200.
  std::string skey = s.skey;
  for (size_t at = skey.find('@'); at != std::string::npos; at = skey.find('@', at)) skey.replace(at, 1, "%40");
  std::string key = s.SyncKeyText;
  for (size_t at = key.find('|'); at != std::string::npos; at = key.find('|', at)) key.replace(at, 1, "%7C");
  const std::string prefix = "https://" + Host("webpush.wx.localhost") +
                             "/cgi-bin/mmwebwx-bin/synccheck?r=";
  EXPECT_EQ(check.url.rfind(prefix, 0), 0u) << check.url;
  EXPECT_NE(check.url.find("&skey=" + skey + "&sid=" + UrlEncode(s.wxsid) + "&uin=" + s.wxuin +
                           "&deviceid=e"),
            std::string::npos);
  EXPECT_NE(check.url.find("&synckey=" + key + "&_="), std::string::npos) << check.url;
  // The check goes to the push host, but its Referer names the web host and it sends the session's
  // cookie jar.
  EXPECT_TRUE(HasHeaderLine(check, "Referer: https://" + Host("wx.localhost") + "/"));
  EXPECT_EQ(HeaderValue(check, "Cookie"), s.CookieJar);

  // Not logged in: nothing to check, nothing sent.
  WebWxClient fresh(service_);
  sim_->ClearRecords();
  fresh.SyncCheck();
  fresh.WaitForSyncCheck();
  EXPECT_TRUE(RequestsTo("synccheck").empty());
}

}  // namespace
}  // namespace qunbot
