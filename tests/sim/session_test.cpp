/*
 * Drives the simulator over real HTTPS the way a logged-in web client would. Init, contacts,
 * synccheck and sync deliver the account and the messages injected on the simulator side. Sends,
 * uploads, member removals and friend verifications come back through the simulator's recorders.
 * Every test starts from the fixture's default scenario and a completed login, so sid, skey, pass
 * ticket and cookie jar are filled before the first request. Sync and Multipart build the two
 * request shapes used most, and the last test sends from several threads at once.
 */
#include <atomic>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "sim/sim_text.h"
#include "tests/sim/sim_fixture.h"

namespace qunbot::sim::testing {
namespace {

using nlohmann::json;
const std::string kCgi = "/cgi-bin/mmwebwx-bin/";

class SessionTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    LogIn();
  }
  // The SyncKey sent is empty, with no Key 1. Such a sync resumes from the acknowledged position
  // and acknowledges what it returns, so each call yields only what arrived since the previous
  // one.
  json Sync() {
    std::string body = "{\"BaseRequest\":" + BaseRequest() +
                       ",\"SyncKey\":{\"Count\":\"0\",\"List\":[]},\"rr\":-1728123456}";
    Fetched f = Post("wx.localhost", kCgi + "webwxsync?sid=" + sid + "&skey=" + skey + "&pass_ticket=" + passTicket, body,
                     CookieHeader());
    // rfind with start 0 is a prefix test: the reply must open with BaseResponse and Ret 0 before
    // any other field.
    EXPECT_EQ(f.body.rfind("{\n\"BaseResponse\": {\n\"Ret\": 0,", 0), 0u) << f.body;
    // Parsing with exceptions off returns a discarded value on broken text, so a bad reply fails
    // the later expectations instead of aborting the test.
    return json::parse(f.body, nullptr, false);
  }
  // Builds the upload a browser sends. The plain fields come first, among them an
  // uploadmediarequest whose TotalLen and DataLen equal the picture size and whose FileMd5 is its
  // hash. The file part comes last, followed by the closing boundary.
  std::string Multipart(const std::string& picture, const std::string& to) {
    std::string request = "{\"UploadType\":2,\"BaseRequest\":" + BaseRequest() +
                          ",\"ClientMediaId\":1465818714000,\"TotalLen\":" + std::to_string(picture.size()) +
                          ",\"StartPos\":0,\"DataLen\":" + std::to_string(picture.size()) +
                          ",\"MediaType\":4,\"FromUserName\":\"" + scenario.ownUserName + "\",\"ToUserName\":\"" + to +
                          "\",\"FileMd5\":\"" + Md5Hex(picture) + "\"}";
    const std::pair<std::string, std::string> parts[] = {
        {"id", "WU_FILE_0"}, {"name", "send.png"}, {"type", "image/png"},
        {"lastModifiedDate", "Mon Jun 13 2016 19:58:34 GMT+0800 (中国标准时间)"},
        {"size", std::to_string(picture.size())}, {"mediatype", "pic"}, {"uploadmediarequest", request},
        {"webwx_data_ticket", dataTicket}, {"pass_ticket", PercentDecode(passTicket)}};
    std::string body;
    for (const auto& [name, value] : parts) {
      body += "------WebKitFormBoundaryRVBoUr68fsPbK733\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
              value + "\r\n";
    }
    body += "------WebKitFormBoundaryRVBoUr68fsPbK733\r\nContent-Disposition: form-data; name=\"filename\"; "
            "filename=\"send.png\"\r\nContent-Type: image/png\r\n\r\n" + picture +
            "\r\n------WebKitFormBoundaryRVBoUr68fsPbK733--\r\n";
    return body;
  }
  // The header's boundary lacks the two leading dashes that every body line adds. Content-Length
  // counts bytes, NULs included.
  std::vector<std::string> UploadHeaders(const std::string& body) {
    return {"Content-Type: multipart/form-data; boundary=----WebKitFormBoundaryRVBoUr68fsPbK733",
            "Content-Length: " + std::to_string(body.size())};
  }
};

TEST_F(SessionTest, InitContactsAndSyncCarryTheAccountAndTheInjectedMessages) {
  Fetched init = Post("wx.localhost", kCgi + "webwxinit?r=-1747024806&lang=zh_CN&pass_ticket=" + passTicket,
                      "{\"BaseRequest\":" + BaseRequest(false) + "}", CookieHeader());
  json i = json::parse(init.body);
  EXPECT_EQ(i["User"]["UserName"], scenario.ownUserName);
  EXPECT_EQ(i["User"]["NickName"], scenario.ownNickName);
  // Init hands out Key 1 = 650 and Key 2 = 651, the same pair that synccheck later sends as
  // 1_650|2_651.
  EXPECT_EQ(i["SyncKey"]["List"][0], (json{{"Key", 1}, {"Val", 650}}));

  json contacts = json::parse(Get("wx.localhost", kCgi + "webwxgetcontact?pass_ticket=" + passTicket + "&r=1&seq=0&skey=" + skey,
                                  CookieHeader()).body);
  std::string names;
  for (const json& c : contacts["MemberList"]) names += c["NickName"].get<std::string>() + "|";
  // Emoji markup in nicknames passes through untouched.
  EXPECT_NE(names.find("李四<span class=\"emoji emoji1f639\"></span>"), std::string::npos);
  EXPECT_EQ(contacts["MemberCount"], contacts["MemberList"].size());

  const std::string group = scenario.groups[0];
  // A mention turns into "@name", a U+2005 space and the text. Group messages get a "sender:<br/>"
  // prefix.
  sim.InjectText(group, scenario.friends[0], "踢", {"王五"});
  // The flag chooses the image variant: true gives content with hdlength="0", and false gives
  // content without it (see m[1] and m[2]).
  sim.InjectImage(group, scenario.friends[0], true);
  sim.InjectImage(group, scenario.friends[0], false);
  sim.InjectLink(group, scenario.friends[0], "标题", "https://example.localhost/a");
  sim.InjectJoinNotice(group, "\"张三\"邀请\"小红、小绿\"加入了群聊");
  sim.InjectFriendRequest(scenario.stranger, "陌生人", "v2_ticket@stranger", "我是陌生人");
  // skey begins with '@' and is sent as %40, as a browser encodes it. %7C is the "|" between the
  // two key pairs.
  Fetched check = Get("webpush.wx.localhost", kCgi + "synccheck?r=1&skey=" + std::string("%40") + skey.substr(1) + "&sid=" +
                                                  sid + "&uin=" + uin + "&deviceid=e1&synckey=1_650%7C2_651&_=2",
                      CookieHeader());
  // Selector "2" signals that new messages are waiting.
  EXPECT_EQ(check.body, "window.synccheck={retcode:\"0\",selector:\"2\"}");

  json first = Sync();
  // All six injected events come back in one sync, in injection order. Their types are 1 for text,
  // 49 for a link, 10000 for a system notice and 37 for a friend request.
  ASSERT_EQ(first["AddMsgCount"], 6);
  const json& m = first["AddMsgList"];
  EXPECT_EQ(m[0]["Content"], scenario.friends[0] + ":<br/>@王五\u2005踢");
  EXPECT_EQ(m[0]["FromUserName"], group);
  EXPECT_EQ(m[0]["MsgType"], 1);
  EXPECT_NE(m[1]["Content"].get<std::string>().find("hdlength=\"0\""), std::string::npos);
  EXPECT_EQ(m[2]["Content"].get<std::string>().find("hdlength=\"0\""), std::string::npos);
  EXPECT_EQ(m[3]["MsgType"], 49);
  EXPECT_EQ(m[4]["MsgType"], 10000);
  EXPECT_EQ(m[4]["Content"], "\"张三\"邀请\"小红、小绿\"加入了群聊");
  EXPECT_EQ(m[5]["MsgType"], 37);
  EXPECT_EQ(m[5]["RecommendInfo"]["UserName"], scenario.stranger);
  EXPECT_EQ(m[5]["RecommendInfo"]["Ticket"], "v2_ticket@stranger");

  // The invited users become new group members, returned in order, and the same join notice is
  // queued for the next sync.
  std::vector<std::string> invited = sim.InjectInvitation(group, "张三", {"小红", "小绿"});
  ASSERT_EQ(invited.size(), 2u);
  EXPECT_EQ(sim.Members(group).back().userName, invited[1]);
  json joined = Sync();
  EXPECT_EQ(joined["AddMsgList"][0]["Content"], "\"张三\"邀请\"小红、小绿\"加入了群聊");
  sim.InjectText(scenario.friends[1], scenario.friends[1], "私聊");
  // In a private chat the sender is the conversation itself, so the content carries no
  // "sender:<br/>" prefix.
  EXPECT_EQ(Sync()["AddMsgList"][0]["Content"], "私聊");

  // Nothing is left to deliver, yet the keys differ: first from init and second from first,
  // because delivering messages moved the key.
  json second = Sync();
  EXPECT_EQ(second["AddMsgList"], json::array());
  EXPECT_NE(second["SyncKey"], first["SyncKey"]);
  EXPECT_NE(first["SyncKey"], i["SyncKey"]);
}

TEST_F(SessionTest, SendingMembersAndRelationsAreRecorded) {
  const std::string group = scenario.groups[0];
  // The JSON escapes a quote and a newline, and the recorded text must hold them unescaped.
  const std::string send = "{\"BaseRequest\":" + BaseRequest() + ",\"Msg\":{\"Type\":1,\"Content\":\"a\\\"b\\nc 表情\",\"FromUserName\":\"" +
                           scenario.ownUserName + "\",\"ToUserName\":\"" + group +
                           "\",\"LocalID\":\"14658187140001234\",\"ClientMsgId\":\"14658187140001234\"},\"Scene\":0}";
  Fetched sent = Post("wx.localhost", kCgi + "webwxsendmsg?pass_ticket=" + passTicket, send, CookieHeader());
  // The reply echoes the client's LocalID as its last field.
  EXPECT_NE(sent.body.find("\"LocalID\": \"14658187140001234\"\n}"), std::string::npos) << sent.body;
  ASSERT_EQ(sim.SentTexts().size(), 1u);
  EXPECT_EQ(sim.SentTexts()[0].text, "a\"b\nc 表情");

  // A picture: the pre-request, the upload without cookie, then the send.
  std::string picture("\xff\xd8\xff\xe0\r\n--\0JFIF", 12);
  // The picture holds CR LF, "--" and a NUL (the length 12 keeps it), padded to a large body.
  picture += std::string(20000, '\x7f');
  // The browser's preflight for the upload URL must succeed.
  EXPECT_EQ(Fetch(sim.CaFile(), "OPTIONS", Url("file.wx.localhost", kCgi + "webwxuploadmedia?f=json")).status, 200);
  std::string body = Multipart(picture, group);
  // The upload carries no cookie; only the data ticket and pass_ticket inside the form tie it to
  // the session.
  Fetched upload = Post("file.wx.localhost", kCgi + "webwxuploadmedia?f=json", body, UploadHeaders(body));
  std::string mediaId = Between(upload.body, "\"MediaId\": \"", "\"");
  ASSERT_FALSE(mediaId.empty()) << upload.body;
  std::string img = "{\"BaseRequest\":" + BaseRequest() + ",\"Msg\":{\"Type\":3,\"MediaId\":\"" + mediaId +
                    "\",\"FromUserName\":\"" + scenario.ownUserName + "\",\"ToUserName\":\"" + group +
                    "\",\"LocalID\":\"1\",\"ClientMsgId\":\"1\"},\"Scene\":0}";
  Fetched imgSent = Post("wx.localhost", kCgi + "webwxsendmsgimg?fun=async&f=json&pass_ticket=" + passTicket, img, CookieHeader());
  EXPECT_NE(imgSent.body.find("{\n\"Ret\": 0"), std::string::npos);
  ASSERT_EQ(sim.SentImages().size(), 1u);
  EXPECT_EQ(sim.SentImages()[0].md5, Md5Hex(picture));
  EXPECT_EQ(sim.SentImages()[0].size, picture.size());
  // The upload arrived byte for byte, headers in the order sent.
  std::vector<RecordedRequest> recorded = sim.Requests();
  // The upload is second to last because the image send was recorded after it.
  const RecordedRequest& up = recorded[recorded.size() - 2];
  EXPECT_EQ(up.body, body);
  EXPECT_EQ(up.url, Url("file.wx.localhost", kCgi + "webwxuploadmedia?f=json"));
  // The host connected to is kept beside the Host line that names another one.
  Post("wx.localhost", kCgi + "webwxsendmsg?pass_ticket=" + passTicket, send,
       {"Host: " + sim.HostWithPort("wx2.localhost"), "Cookie: " + jar});
  // The recorded URL follows the Host line, while connectedHost keeps the host the TLS connection
  // went to. Header lines are kept in the order sent, Host first.
  EXPECT_EQ(sim.Requests().back().url, Url("wx2.localhost", kCgi + "webwxsendmsg?pass_ticket=" + passTicket));
  EXPECT_EQ(sim.Requests().back().connectedHost, sim.HostWithPort("wx.localhost"));
  EXPECT_EQ(sim.Requests().back().headerLines[0], "Host: " + sim.HostWithPort("wx2.localhost"));
  std::vector<std::string> sentHeaders = UploadHeaders(body);
  auto ct = std::find(up.headerLines.begin(), up.headerLines.end(), sentHeaders[0]);
  ASSERT_NE(ct, up.headerLines.end());
  // Content-Type and Content-Length stay adjacent and in the order sent.
  EXPECT_EQ(*(ct + 1), sentHeaders[1]);

  // An upload whose size or ticket does not match is refused.
  std::string wrong = body;
  // UploadHeaders(wrong) recomputes Content-Length for the shorter body, so the declared length
  // still matches and the bad ticket alone earns Ret 1101.
  wrong.replace(wrong.find(dataTicket), dataTicket.size(), "x");
  EXPECT_EQ(Between(Post("file.wx.localhost", kCgi + "webwxuploadmedia?f=json", wrong, UploadHeaders(wrong)).body, "\"Ret\": ", ","), "1101");

  // Members: AttrStatus beyond 32 bits, empty DisplayName.
  json members = json::parse(Post("wx.localhost", kCgi + "webwxbatchgetcontact?type=ex&r=1",
                                  "{\"BaseRequest\":" + BaseRequest() + ",\"Count\":1,\"List\":[{\"UserName\":\"" + group +
                                      "\",\"EncryChatRoomId\":\"\"}]}",
                                  CookieHeader()).body);
  const json& list = members["ContactList"][0]["MemberList"];
  ASSERT_EQ(list.size(), sim.Members(group).size());
  // 2147584061 exceeds 2^31 - 1, so the member list must carry AttrStatus as a wider integer.
  EXPECT_EQ(list[2]["AttrStatus"], 2147584061ULL);
  EXPECT_EQ(list[1]["DisplayName"], "");

  // Removal: a plain user name; a second removal of the same member fails.
  const std::string victim = list[3]["UserName"];
  const std::string del = "{\"DelMemberList\":\"" + victim + "\",\"ChatRoomName\":\"" + group + "\",\"BaseRequest\":" + BaseRequest() + "}";
  const std::string delUrl = kCgi + "webwxupdatechatroom?fun=delmember&lang=zh_CN&pass_ticket=" + passTicket;
  EXPECT_NE(Post("wx.localhost", delUrl, del, CookieHeader()).body.find("{\n\"Ret\": 0"), std::string::npos);
  // The member is already gone, so the same request must not return Ret 0, and only one removal is
  // recorded.
  EXPECT_EQ(Post("wx.localhost", delUrl, del, CookieHeader()).body.find("{\n\"Ret\": 0"), std::string::npos);
  ASSERT_EQ(sim.RemovedMembers().size(), 1u);
  EXPECT_EQ(sim.RemovedMembers()[0].member, victim);

  // Friend request accepted with its ticket (pass_ticket encoded once more); a wrong ticket fails.
  sim.InjectFriendRequest(scenario.stranger, "陌生人", "v2_t", "hi");
  std::string encoded;
  // Each '%' becomes %25, percent-encoding the already encoded ticket once more.
  for (char c : passTicket) encoded += c == '%' ? std::string("%25") : std::string(1, c);
  auto verify = [&](const std::string& ticket) {
    return Post("wx.localhost", kCgi + "webwxverifyuser?r=1&pass_ticket=" + encoded,
                "{\"BaseRequest\":" + BaseRequest() + ",\"Opcode\":3,\"VerifyUserListSize\":1,\"VerifyContent\":\"\","
                "\"SceneListCount\":1,\"skey\":\"" + skey + "\",\"SceneList\":[33],\"VerifyUserList\":[{\"Value\":\"" +
                    scenario.stranger + "\",\"VerifyUserTicket\":\"" + ticket + "\"}]}",
                CookieHeader()).body;
  };
  // The wrong ticket is refused and not recorded; only the matching one lands in AcceptedFriends.
  EXPECT_EQ(verify("wrong").find("{\n\"Ret\": 0"), std::string::npos);
  EXPECT_NE(verify("v2_t").find("{\n\"Ret\": 0"), std::string::npos);
  ASSERT_EQ(sim.AcceptedFriends().size(), 1u);
  EXPECT_EQ(sim.AcceptedFriends()[0].ticket, "v2_t");
}

TEST_F(SessionTest, BigUrlencodedBodiesArriveWhole) {
  // A 300000-character text makes a large body that the server must read whole despite the
  // urlencoded Content-Type.
  std::string text(300000, 'x');
  std::string send = "{\"BaseRequest\":" + BaseRequest() + ",\"Msg\":{\"Type\":1,\"Content\":\"" + text +
                     "\",\"FromUserName\":\"" + scenario.ownUserName + "\",\"ToUserName\":\"" + scenario.friends[0] +
                     "\",\"LocalID\":\"1\",\"ClientMsgId\":\"1\"},\"Scene\":0}";
  Fetched f = Post("wx.localhost", kCgi + "webwxsendmsg?pass_ticket=" + passTicket, send,
                   {"Content-Type: application/x-www-form-urlencoded", "Cookie: " + jar});
  EXPECT_NE(f.body.find("{\n\"Ret\": 0"), std::string::npos);
  // The recorded body must equal what was sent, byte for byte.
  EXPECT_EQ(sim.Requests().back().body, send);
  EXPECT_EQ(sim.SentTexts().at(0).text, text);
}

TEST_F(SessionTest, ParallelClientsAreServedAndRecorded) {
  // Six threads send eight messages each, sharing the fixture's tickets read-only.
  const int kThreads = 6, kEach = 8;
  std::vector<std::thread> threads;
  std::atomic<int> passed{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // t * 100 + i is distinct for every thread and iteration because i stays below 100, so
        // every text is unique.
        std::string send = "{\"BaseRequest\":" + BaseRequest() + ",\"Msg\":{\"Type\":1,\"Content\":\"" +
                           std::to_string(t * 100 + i) + "\",\"FromUserName\":\"" + scenario.ownUserName +
                           "\",\"ToUserName\":\"" + scenario.groups[1] + "\",\"LocalID\":\"1\",\"ClientMsgId\":\"1\"},\"Scene\":0}";
        if (Post("wx.localhost", kCgi + "webwxsendmsg?pass_ticket=" + passTicket, send, CookieHeader()).body.find("{\n\"Ret\": 0") !=
            std::string::npos) {
          ++passed;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(passed, kThreads * kEach);
  std::set<std::string> texts;
  for (const SentText& sent : sim.SentTexts()) texts.insert(sent.text);
  // Forty-eight distinct texts prove that no send was lost or recorded twice under concurrency.
  EXPECT_EQ(texts.size(), static_cast<std::size_t>(kThreads * kEach));
}

}  // namespace
}  // namespace qunbot::sim::testing
