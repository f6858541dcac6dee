// Names and texts that code page 936 cannot hold (Korean, letters with marks, characters beyond the
// BMP, emoji sent as themselves) arrive as local text without loss, stay told apart, and go back
// out to the service as the very UTF-8 they came in; emoji spans stay the markup they are.
#include <gtest/gtest.h>

#include <set>

#include "tests/webwx/sim_fixture.h"

namespace qunbot {
namespace {

using NamesTest = SimTest;

// UTF-8 names, each with a user name of its own.
const std::vector<std::pair<std::string, std::string>>& Names() {
  static const std::vector<std::pair<std::string, std::string>> names = {
      {"@k1", U8(u8"김민수")},
      {"@k2", U8(u8"이영희")},
      {"@k3", U8(u8"김민수 ")},  // a look-alike: one space more
      {"@z1", U8(u8"Zoë·李")},
      {"@e1", U8(u8"赵六<span class=\"emoji emoji1f389\"></span>")},
      {"@b1", U8(u8"𠀀字😀")},
      {"@b2", U8(u8"𠂇")},  // beyond the BMP, yet a two-byte code in local text
      {"@g1", U8(u8"群友")},
  };
  return names;
}

TEST_F(NamesTest, MembersAndContactsKeepEveryCharacter) {
  sim::ContactSeed group;
  group.nickName = U8(u8"한국어群·😀");
  for (const auto& [user, name] : Names()) group.members.push_back({user, name, name + "!", 1});
  const std::string groupUser = sim_->AddGroup(group);
  for (const auto& [user, name] : Names()) {
    sim::ContactSeed contact;
    contact.userName = user + "f";
    contact.nickName = name;
    contact.signature = U8(u8"서명 ") + name;
    contact.province = U8(u8"서울");
    contact.city = U8(u8"강남");
    sim_->AddFriend(contact);
  }
  LogIn();

  GroupInfo info;
  client_->GetGroupMembers(groupUser, info);
  EXPECT_EQ(LocalToUtf8(info.NickName), group.nickName);
  ASSERT_EQ(info.Members.size(), Names().size());
  std::set<std::string> distinct;
  for (size_t i = 0; i < Names().size(); ++i) {
    const auto& [user, name] = Names()[i];
    const GroupMember& m = info.Members[i];
    EXPECT_EQ(m.UserName, user);
    EXPECT_EQ(m.NickName, Utf8ToLocal(name)) << user;
    EXPECT_EQ(LocalToUtf8(m.NickName), name) << user;
    EXPECT_EQ(LocalToUtf8(m.DisplayName), name + "!") << user;
    EXPECT_EQ(m.NickName.find('?'), std::string::npos) << user;
    distinct.insert(m.NickName);
  }
  EXPECT_EQ(distinct.size(), Names().size());
  EXPECT_EQ(info.Members[6].NickName, "\xFE\x51");  // U+20087 keeps the C library's two bytes

  std::vector<Contact> contacts;
  client_->LoadContacts(contacts);
  for (const auto& [user, name] : Names()) {
    const Contact* found = nullptr;
    for (const Contact& c : contacts) found = c.UserName == user + "f" ? &c : found;
    ASSERT_NE(found, nullptr) << user;
    if (name.find("<span") == std::string::npos) {  // spans are flattened in the contact list
      EXPECT_EQ(LocalToUtf8(found->NickName), name) << user;
    }
    EXPECT_EQ(LocalToUtf8(found->Signature), U8(u8"서명 ") + name) << user;
    EXPECT_EQ(LocalToUtf8(found->Region), U8(u8"서울강남"));
    EXPECT_EQ(found->RemarkName, found->NickName);
  }
}

TEST_F(NamesTest, MessagesAndMentionsArriveWholeAndTextsGoBackUnchanged) {
  LogIn();
  const std::string group = scenario_.groups.at(0);
  const std::string mention = U8(u8"김민수");
  sim_->InjectText(group, "@sender", U8(u8"안녕 😀 𠀀"), {mention});
  std::vector<SyncMessage> messages;
  client_->Sync(messages);
  ASSERT_EQ(messages.size(), 1u);
  // The space after the mention reads "?" as the rules expect; everything else is kept.
  EXPECT_EQ(messages[0].Content,
            Utf8ToLocal("@sender:<br/>@" + mention) + "?" + Utf8ToLocal(U8(u8"안녕 😀 𠀀")));

  sim_->ClearRecords();
  for (const auto& [user, name] : Names()) {
    const std::string text = "@" + Utf8ToLocal(name) + "\r\n" + "你好";
    EXPECT_EQ(client_->SendText(text, group), 1) << user;
    ASSERT_FALSE(sim_->SentTexts().empty());
    EXPECT_EQ(sim_->SentTexts().back().text, "@" + name + "\n" + U8(u8"你好")) << user;
  }
  EXPECT_EQ(client_->AddFriend(scenario_.stranger, Utf8ToLocal(U8(u8"친구 해요 🙂"))), "真");
  ASSERT_EQ(sim_->FriendRequestsSent().size(), 1u);
  EXPECT_EQ(sim_->FriendRequestsSent()[0].text, U8(u8"친구 해요 🙂"));
}

}  // namespace
}  // namespace qunbot
