/*
 * Checks the helpers that turn the service's quoted join notice into plain text and cut the
 * inviter and the invitees out of it.
 */
#include "robot/rules/join_notice.h"

#include <gtest/gtest.h>

namespace qunbot {
namespace {

TEST(JoinNotice, NormalizesTheServiceNotice) {
  struct Case {
    std::string content;
    std::string normalized;
  } cases[] = {
      {"\"张三\"邀请\"李四\"加入了群聊", "张三邀请李四加入了群聊"},
      {"\"张三\"邀请\"李四、王五\"加入了群聊", "张三邀请李四、王五加入了群聊"},
      // Names quoted one by one keep their inner quotes: only the two replacements are made.
      {"\"张三\"邀请\"李四\"、\"王五\"加入了群聊", "张三邀请李四\"、\"王五加入了群聊"},
      {"你邀请李四加入了群聊", "群聊"},
      {"\"张三\"邀请\"李四\"加入了", "群聊"},
      {"", "群聊"},
  };
  // Content not in the quoted inviter-invitee form, including the unquoted "你" notice and an empty
  // one, comes out as "群聊".
  for (const Case& c : cases) EXPECT_EQ(NormalizeJoinNotice(c.content), c.normalized) << c.content;
}

TEST(JoinNotice, CutsInviterAndInvitees) {
  const std::string one = "张三邀请李四加入了群聊";
  EXPECT_EQ(InviterOf(one), "张三");
  EXPECT_EQ(InviteeForRemoval(one), "李四");
  EXPECT_EQ(InviteeForRecording(one), "李四");
  EXPECT_FALSE(NamesSeveralInvitees(one));

  // Doubled and trailing separators give empty entries, which the list keeps.
  const std::string several = "张三邀请李四、、王五、加入了群聊";
  EXPECT_TRUE(NamesSeveralInvitees(several));
  EXPECT_EQ(InviteeList(several), (std::vector<std::string>{"李四", "", "王五", ""}));

  // When the notice has no inviter part, both cuts give empty text.
  EXPECT_EQ(InviterOf("群聊"), "");
  EXPECT_EQ(InviteeForRecording("群聊"), "");
}

}  // namespace
}  // namespace qunbot
