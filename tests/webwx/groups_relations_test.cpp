// Group members, friend verification and member removal against the simulator.
#include <gtest/gtest.h>

#include <regex>

#include "net/text_helpers.h"
#include "tests/webwx/sim_fixture.h"

namespace qunbot {
namespace {

using GroupsTest = SimTest;
using RelationsTest = SimTest;

// The BaseRequest that every call here must send: a fixed Uin, a non-empty Sid and Skey without
// quotes, and a DeviceID of "e" followed by 15 digits.
const char* kBaseRequest =
    R"(\{"Uin":1234567890,"Sid":"[^"]+","Skey":"[^"]+","DeviceID":"e[0-9]{15}"\})";

TEST_F(GroupsTest, MembersKeepTheirNamesAndLow32BitStatus) {
  sim::ContactSeed seed;
  seed.nickName = U8(u8"测试群");
  // The fourth field is a 64-bit status. 2147483648 keeps only bit 31 and reads back as INT32_MIN;
  // 4294967296+5 loses bit 32 and reads back as 5. An empty third field, the display name, falls
  // back to the nickname.
  seed.members = {
      {"@m1", U8(u8"甲<span class=\"emoji emoji1f639\"></span>"), "", 2147483648u},
      {"@m2", "Bob", U8(u8"群里的鲍勃"), 4294967296u + 5},
      {"@m3", "Carol", "", 7},
  };
  const std::string group = sim_->AddGroup(seed);
  LogIn();
  // A copy of the session, so the Cookie header can be compared with the jar exactly.
  const WebWxSession s = client_->Session();

  GroupInfo info;
  client_->GetGroupMembers(group, info);
  sim::RecordedRequest request = OnlyRequestTo("webwxbatchgetcontact");
  EXPECT_TRUE(std::regex_match(
      request.url, std::regex("https://.*/cgi-bin/mmwebwx-bin/webwxbatchgetcontact\\?type=ex&r=[0-9]{13}")))
      << request.url;
  // The Referer must repeat the request's own URL.
  EXPECT_TRUE(HasHeaderLine(request, "Referer: " + request.url));
  EXPECT_TRUE(HasHeaderLine(request, "Accept: */*"));
  EXPECT_TRUE(HasHeaderLine(request, "Content-Type: application/x-www-form-urlencoded"));
  EXPECT_EQ(HeaderValue(request, "Cookie"), s.CookieJar);
  // The body asks for exactly one entry, the group, with an empty EncryChatRoomId.
  EXPECT_TRUE(std::regex_match(
      request.body, std::regex(std::string(R"(\{"BaseRequest":)") + kBaseRequest +
                               R"(,"Count":1,"List":\[\{"UserName":")" + group +
                               R"(","EncryChatRoomId":""\}\]\})")))
      << request.body;

  EXPECT_EQ(info.UserName, group);
  EXPECT_EQ(info.NickName, "测试群");
  ASSERT_EQ(info.Members.size(), 3u);
  EXPECT_EQ(info.Members[0].UserName, "@m1");
  EXPECT_EQ(info.Members[0].NickName, "甲<span class=\"emoji emoji1f639\"></span>");  // not cleaned
  EXPECT_EQ(info.Members[0].DisplayName, info.Members[0].NickName);
  EXPECT_EQ(info.Members[0].AttrStatus, INT32_MIN);
  EXPECT_EQ(info.Members[1].DisplayName, "群里的鲍勃");
  EXPECT_EQ(info.Members[1].AttrStatus, 5);
  EXPECT_EQ(info.Members[2].DisplayName, "Carol");
  EXPECT_EQ(info.Members[2].AttrStatus, 7);

  // The names come back as multi-line JSON text, one "NickName" key per member.
  const std::string names = client_->GetMemberNames(group);
  EXPECT_NE(names.find('\n'), std::string::npos);
  EXPECT_NE(names.find("\"NickName\": \"Carol\""), std::string::npos) << names;
  EXPECT_NE(names.find("群里的鲍勃"), std::string::npos);
}

TEST_F(GroupsTest, EmptyGroupAndFailedRequest) {
  sim::ContactSeed seed;
  seed.nickName = "empty";
  const std::string group = sim_->AddGroup(seed);
  LogIn();
  GroupInfo info;
  // Two placeholder members show that the reply replaces the list rather than appending to it.
  info.Members.resize(2);
  client_->GetGroupMembers(group, info);
  EXPECT_EQ(info.UserName, group);
  EXPECT_EQ(info.NickName, "empty");
  EXPECT_TRUE(info.Members.empty());

  // No ContactList in the reply: the record stays as passed.
  GroupInfo untouched;
  untouched.NickName = "kept";
  untouched.Members.resize(1);
  sim_->AddFault(FaultOn(sim::FaultKind::kDrop, "webwxbatchgetcontact"));
  client_->GetGroupMembers(group, untouched);
  EXPECT_EQ(untouched.NickName, "kept");
  EXPECT_EQ(untouched.Members.size(), 1u);
  sim_->AddFault(FaultOn(sim::FaultKind::kDrop, "webwxbatchgetcontact"));
  // A dropped reply makes GetMemberNames return an empty string.
  EXPECT_EQ(client_->GetMemberNames(group), "");
}

TEST_F(RelationsTest, AcceptFriendEncodesTheTicketAndSendsSceneList) {
  LogIn();
  const WebWxSession s = client_->Session();
  // The ticket holds a "%", so the test can see whether the client encodes it once more.
  ASSERT_NE(s.pass_ticket.find('%'), std::string::npos);
  sim_->InjectFriendRequest("@requester", "R", "v1_ticket", "hello");
  EXPECT_EQ(client_->AcceptFriend("@requester", "v1_ticket"), 1);
  sim::RecordedRequest request = OnlyRequestTo("webwxverifyuser");
  EXPECT_TRUE(std::regex_match(request.url,
                               std::regex(".*/cgi-bin/mmwebwx-bin/webwxverifyuser\\?r=[0-9]{13}&pass_ticket=.*")));
  EXPECT_NE(request.url.find("&pass_ticket=" + UrlEncode(s.pass_ticket)), std::string::npos);
  EXPECT_NE(request.url.find("%25"), std::string::npos);  // the ticket's own "%" encoded again
  EXPECT_TRUE(HasHeaderLine(request, "Content-Type: application/x-www-form-urlencoded"));
  // Opcode 3 accepts a request; the friend's ticket travels in the body as given.
  EXPECT_TRUE(std::regex_match(
      request.body,
      std::regex(std::string(R"(\{"BaseRequest":)") + kBaseRequest +
                 R"(,"Opcode":3,"VerifyUserListSize":1,"VerifyContent":"","SceneListCount":1,"skey":"[^"]+",)"
                 R"("SceneList":\[33\],"VerifyUserList":\[\{"Value":"@requester","VerifyUserTicket":"v1_ticket"\}\]\})")))
      << request.body;
  ASSERT_EQ(sim_->AcceptedFriends().size(), 1u);
  EXPECT_EQ(sim_->AcceptedFriends()[0].ticket, "v1_ticket");

  // A non-zero Ret from the service makes AcceptFriend return 0.
  sim_->AddFault(FaultOn(sim::FaultKind::kErrorRet, "webwxverifyuser", 1));
  EXPECT_EQ(client_->AcceptFriend("@requester", "v1_ticket"), 0);
}

TEST_F(RelationsTest, RemoveMemberSendsOnePlainUserNameAndTheRawTicket) {
  LogIn();
  const WebWxSession s = client_->Session();
  const std::string group = scenario_.groups.at(0);
  std::string member;
  // Takes the last member other than the own account, so the client never removes itself.
  for (const sim::Member& m : sim_->Members(group)) {
    if (m.userName != scenario_.ownUserName) member = m.userName;
  }
  EXPECT_EQ(client_->RemoveGroupMember(group, member), 1);
  sim::RecordedRequest request = OnlyRequestTo("webwxupdatechatroom");
  // Unlike webwxverifyuser, this URL carries pass_ticket without encoding.
  EXPECT_EQ(request.url, "https://" + Host("wx.localhost") +
                             "/cgi-bin/mmwebwx-bin/webwxupdatechatroom?fun=delmember&lang=zh_CN&pass_ticket=" +
                             s.pass_ticket);
  EXPECT_TRUE(std::regex_match(
      request.body, std::regex(R"(\{"DelMemberList":")" + member + R"(","ChatRoomName":")" + group +
                               R"(","BaseRequest":)" + kBaseRequest + R"(\})")))
      << request.body;
  ASSERT_EQ(sim_->RemovedMembers().size(), 1u);
  EXPECT_EQ(sim_->RemovedMembers()[0].member, member);

  sim_->AddFault(FaultOn(sim::FaultKind::kErrorRet, "webwxupdatechatroom", 1));
  EXPECT_EQ(client_->RemoveGroupMember(group, member), 0);
}

TEST_F(RelationsTest, AddFriendMapsTheReplyToItsTexts) {
  LogIn();
  const WebWxSession s = client_->Session();
  // Quotes and a backslash check escaping; "真" is the text for success.
  EXPECT_EQ(client_->AddFriend(scenario_.stranger, "你好 \"朋友\" \\"), "真");
  sim::RecordedRequest request = OnlyRequestTo("webwxverifyuser");
  // The URL carries pass_ticket twice: empty after lang, then encoded.
  EXPECT_NE(request.url.find("&lang=zh_CN&pass_ticket=&pass_ticket=" + UrlEncode(s.pass_ticket)),
            std::string::npos)
      << request.url;
  EXPECT_TRUE(std::regex_match(
      request.body,
      std::regex(std::string(R"(\{"BaseRequest":)") + kBaseRequest +
                 R"(,"Opcode":2,"VerifyUserListSize":1,"VerifyUserList":\[\{"Value":")" + scenario_.stranger +
                 R"(","VerifyUserTicket":""\}\],"VerifyContent":".*","SceneListCount":1,"SceneList":\[33\],)"
                 R"("skey":"[^"]+"\})")))
      << request.body;
  ASSERT_EQ(sim_->FriendRequestsSent().size(), 1u);
  EXPECT_EQ(sim_->FriendRequestsSent()[0].text, U8(u8"你好 \"朋友\" \\"));

  // Ret 1205 maps to its own error text; any other Ret, or a dropped reply, yields "假".
  struct Case {
    sim::FaultKind kind;
    int ret;
    const char* result;
  } cases[] = {
      {sim::FaultKind::kErrorRet, 1205, "添加验证好友，服务器返回错误"},
      {sim::FaultKind::kErrorRet, 3, "假"},
      {sim::FaultKind::kDrop, 0, "假"},
  };
  for (const Case& c : cases) {
    sim_->AddFault(FaultOn(c.kind, "webwxverifyuser", c.ret));
    EXPECT_EQ(client_->AddFriend(scenario_.stranger, "hi"), c.result) << c.ret;
  }
}

}  // namespace
}  // namespace qunbot
