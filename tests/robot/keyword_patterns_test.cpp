// The keyword list's three kinds of line: plain (the whole message, as always), wildcard and
// regular expression; lines that are no valid pattern are left out with their reason.
#include "robot/moderation/keyword_patterns.h"

#include <gtest/gtest.h>

#include <optional>

namespace qunbot {
namespace {

TEST(KeywordPatternsTest, EachKindOfLineMatchesWhatItSays) {
  const KeywordPatterns patterns(
      "招代理\r\n*加微信*\r\n加V*\r\n*结尾\r\n开*尾\r\nre:兼职.{0,3}日结\r\nre:(?i)vx[:：]?\\d{5,}"
      "\r\n"
      "re:^\\d{11}$\r\n\r\n*a.b*\r\n");
  const struct {
    const char* body;
    std::optional<std::string> line;
  } cases[] = {
      {"招代理", "招代理"},
      {"我们这里招代理，加我微信", std::nullopt},  // a plain line is the whole message
      {"有事加微信聊", "*加微信*"},
      {"加微信", "*加微信*"},
      {"加V12345", "加V*"},
      {"请加V", std::nullopt},
      {"这是结尾", "*结尾"},
      {"开头和结尾", "*结尾"},  // the first line in the list wins
      {"开到尾", "开*尾"},
      {"兼职每天日结", "re:兼职.{0,3}日结"},  // "." is one character, not one byte
      {"兼职一二三四日结", std::nullopt},
      {"加我VX：123456", "re:(?i)vx[:：]?\\d{5,}"},
      {"13800138000", "re:^\\d{11}$"},
      {"电话13800138000", std::nullopt},
      {"xa.by", "*a.b*"},  // a wildcard's other characters are plain text
      {"xaqby", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(patterns.Match(c.body), c.line) << c.body;
  EXPECT_TRUE(patterns.Problems().empty());
}

TEST(KeywordPatternsTest, BadLinesAreLeftOutWithTheirReasonAndNeverMatchEverything) {
  const KeywordPatterns patterns("re:(abc\r\nre:.*\r\n*\r\nre:\r\n招代理\r\nre:a**\r\n**\r\n");
  std::vector<std::string> lines;
  for (const KeywordProblem& problem : patterns.Problems()) {
    lines.push_back(problem.line);
    EXPECT_FALSE(problem.reason.empty());
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"re:(abc", "re:.*", "*", "re:", "re:a**", "**"}));
  EXPECT_NE(patterns.Problems()[0].reason.find("missing )"), std::string::npos);
  for (const char* body : {"", "随便说说", "abc", "(abc"})
    EXPECT_EQ(patterns.Match(body), std::nullopt) << body;
  EXPECT_EQ(patterns.Match("招代理"), "招代理");
}

// Letters of either case in a pattern's literal part are found as RE2 folds them, so the filter
// never hides a match that the expression itself makes.
TEST(KeywordPatternsTest, CaseInsensitiveExpressionsAreFoundWhateverTheCase) {
  const KeywordPatterns patterns("re:(?i)ＷＥＩＸＩＮ\r\nre:(?i)Ärger\r\nre:CaseSensitive\r\n");
  EXPECT_EQ(patterns.Match("加ｗｅｉｘｉｎ"), "re:(?i)ＷＥＩＸＩＮ");
  EXPECT_EQ(patterns.Match("ÄRGER!"), "re:(?i)Ärger");
  EXPECT_EQ(patterns.Match("casesensitive"), std::nullopt);
  EXPECT_EQ(patterns.Match("CaseSensitive"), "re:CaseSensitive");
}

// A list of 20,000 lines of every kind, some of them bad, against a message of 100 KB: the bad
// lines are listed, the others still match, anywhere in the message.
TEST(KeywordPatternsTest, AHugeListAndAHugeMessage) {
  std::string list;
  for (int i = 0; i < 20000; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 4) {
      case 0:
        list += "广告词" + n;
        break;
      case 1:
        list += "*加微信" + n + "*";
        break;
      case 2:
        list += "re:兼职" + n + "\\d{2,}日结";
        break;
      case 3:
        list += i % 1000 == 3 ? "re:(坏" + n : "re:(?i)vx" + n + "[:：]";
        break;
    }
    list += "\r\n";
  }
  const KeywordPatterns patterns(list);
  EXPECT_EQ(patterns.Problems().size(), 20u);
  std::string message;
  while (message.size() < 100 * 1024) message += "普通的聊天内容，没有广告。";
  EXPECT_EQ(patterns.Match(message), std::nullopt);
  EXPECT_EQ(patterns.Match(message + "加微信19997吧"),
            "*加微信1*");  // the first line in the list that matches
  EXPECT_EQ(patterns.Match("兼职19998" + std::string("88日结") + message),
            "re:兼职19998\\d{2,}日结");
  EXPECT_EQ(patterns.Match(message + "VX19999："), "re:(?i)vx19999[:：]");
  EXPECT_EQ(patterns.Match("广告词4"), "广告词4");
}

TEST(KeywordPatternsTest, TheCacheMakesEachListOnce) {
  KeywordPatternCache cache;
  bool made = false;
  const auto first = cache.For("招代理\r\nre:(x", &made);
  EXPECT_TRUE(made);
  EXPECT_EQ(cache.For("招代理\r\nre:(x", &made), first);
  EXPECT_FALSE(made);
  EXPECT_NE(cache.For("别的", &made), first);
  EXPECT_TRUE(made);
}

}  // namespace
}  // namespace qunbot
