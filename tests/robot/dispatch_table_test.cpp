/*
 * Checks that ChooseDispatchLine picks one handling line from the message type, its content, the
 * robot's own nickname and the ticked boxes, and that it asks only for the boxes the chosen path
 * needs. The first test runs a case table through a predicate backed by each case's ticked set.
 * The second test records every box the function asks about.
 */
#include "robot/rules/dispatch_table.h"

#include <gtest/gtest.h>

#include <set>

namespace qunbot {
namespace {

using L = DispatchLine;

// The table fixes the precedence the function must keep. For example, "@小助手?踢" gives kKickCommand
// even with the keyword and smart-reply boxes ticked. "@小助手?你好" gives kKeywordRule with the
// keyword box, kLengthRule with 选择框_踢人, and kSmartReply with smart reply alone. The same text with
// a plain space gives kNothing.
TEST(DispatchTable, FirstMatchingLineTakesTheMessage) {
  const std::string me = "小助手";
  struct Case {
    const char* type;
    std::string content;
    std::set<std::string> ticked;
    L line;
  } cases[] = {
      {"10000", "\"甲\"邀请\"乙\"加入了群聊", {}, L::kJoinNotice},
      {"10000", "甲修改群名为乙", {"选择框_链接踢人"}, L::kNotText},
      {"49", "@a:<br/>link", {"选择框_链接踢人"}, L::kLinkRule},
      {"49", "@a:<br/>link", {}, L::kNotText},
      {"3", "@a:<br/><img hdlength=\"0\"/>", {"选择框_图片踢人", "选择框_二维码踢人"}, L::kPictureRule},
      {"3", "@a:<br/><img hdlength=\"0\"/>", {"选择框_二维码踢人"}, L::kNotText},
      {"3", "@a:<br/><img hdlength=\"12\"/>", {"选择框_图片踢人", "选择框_二维码踢人"}, L::kQrCodeRule},
      {"3", "@a:<br/><img hdlength=\"12\"/>", {"选择框_图片踢人"}, L::kNotText},
      {"1", "@a:<br/>邀请查询邀请排行", {}, L::kRanking},
      {"1", "@a:<br/>邀请查询", {"选择框_关键字踢人"}, L::kQuery},
      {"1", "@a:<br/>@乙?踢", {}, L::kKickCommand},
      {"1", "@a:<br/>@小助手?踢", {"选择框_智能回复", "选择框_关键字踢人"}, L::kKickCommand},
      {"1", "@a:<br/>招代理", {"选择框_关键字踢人", "选择框_踢人"}, L::kKeywordRule},
      {"1", "@a:<br/>@小助手?你好", {"选择框_关键字踢人", "选择框_智能回复"}, L::kKeywordRule},
      {"1", "@a:<br/>@小助手?你好", {"选择框_踢人", "选择框_智能回复"}, L::kLengthRule},
      {"1", "@a:<br/>@小助手?你好", {"选择框_智能回复"}, L::kSmartReply},
      {"1", "@a:<br/>@小助手 你好", {"选择框_智能回复"}, L::kNothing},
      {"1", "@a:<br/>@小助手?你好", {}, L::kNothing},
      {"37", "", {"选择框_智能回复"}, L::kNotText},
  };
  for (const Case& c : cases) {
    // Maps a Setting to its control name through SpecOf and reports it ticked only when that name
    // is in the case's set, so an empty set reads every box as unticked.
    auto isChecked = [&](Setting box) { return c.ticked.count(SpecOf(box).control) > 0; };
    EXPECT_EQ(ChooseDispatchLine(c.type, c.content, me, isChecked), c.line)
        << c.type << " " << c.content;
  }
}

TEST(DispatchTable, ReadsOnlyTheBoxesItsLinesNeed) {
  std::vector<std::string> reads;
  auto isChecked = [&](Setting box) {
    reads.push_back(SpecOf(box).control);
    return false;
  };
  ChooseDispatchLine("1", "@a:<br/>踢", "小助手", isChecked);
  EXPECT_TRUE(reads.empty());
  ChooseDispatchLine("1", "@a:<br/>hi", "小助手", isChecked);
  // The expected order is the order in which the lines consult their boxes, so reordering those
  // checks breaks this test even when the chosen line stays the same.
  EXPECT_EQ(reads, (std::vector<std::string>{"选择框_关键字踢人", "选择框_踢人", "选择框_智能回复"}));
}

}  // namespace
}  // namespace qunbot
