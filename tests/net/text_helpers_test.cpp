/*
 * Checks the text helpers on local text (code page 936, with GB18030 four-byte forms): cutting and
 * searching that respect character boundaries, date and timestamp texts from a fixed std::tm, the
 * seeded random numbers, Base64, URL escaping, code-page conversion, MD5, and whole-file reads and
 * writes. The cutting tests build their Korean and Chinese inputs through L, which turns a UTF-8
 * literal into local bytes, so the byte layouts they depend on come from Utf8ToLocal itself. The
 * random search test compares FindText and FindLastText with std::string::find and rfind over
 * thousands of seeded inputs.
 */
#include "net/text_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace qunbot {
namespace {

// TextBetween takes the first left mark and the first right mark after it. A missing mark on
// either side, or nothing between the marks, gives an empty text.
TEST(TextCutting, BetweenLeftRightAndCount) {
  struct Case {
    std::string text, left, right, want;
  };
  const std::vector<Case> between = {
      {"<ret>0</ret>", "<ret>", "</ret>", "0"},
      {"a=\"x\";", "a=#引号", "#引号", "x"},
      {"a=\"x\";", "a=\"", "\"", "x"},
      {"<ret>0", "<ret>", "</ret>", ""},
      {"0</ret>", "<ret>", "</ret>", ""},
      {"<a></a>", "<a>", "</a>", ""},
      {"[1][2]", "[", "]", "1"},
  };
  for (const Case& c : between) {
    EXPECT_EQ(TextBetween(c.text, c.left, c.right), c.want) << c.text << " " << c.left;
  }
  // TextRightOf cuts after the last separator and TextLeftOf before the first, as a_b_c shows.
  // With no separator, both give an empty text rather than the whole text.
  EXPECT_EQ(TextRightOf("1_654321", "_"), "654321");
  EXPECT_EQ(TextLeftOf("1_654321", "_"), "1");
  EXPECT_EQ(TextRightOf("a_b_c", "_"), "c");
  EXPECT_EQ(TextLeftOf("a_b_c", "_"), "a");
  EXPECT_EQ(TextRightOf("1654321", "_"), "");
  EXPECT_EQ(TextLeftOf("1654321", "_"), "");

  // Matches are counted without overlap, so aaaa holds aa twice, not three times. Letter case is
  // ignored, and an empty part counts zero.
  EXPECT_EQ(CountOccurrences("@@a1b2", "@"), 2);
  EXPECT_EQ(CountOccurrences("@x", "@"), 1);
  EXPECT_EQ(CountOccurrences("aaaa", "aa"), 2);
  EXPECT_EQ(CountOccurrences("Http://x HTTP://y", "http"), 2);
  EXPECT_EQ(CountOccurrences("abc", ""), 0);
}

// Local text of UTF-8 literals.
std::string L(std::u8string_view utf8) { return Utf8ToLocal(FromU8(utf8)); }

// Each Hangul syllable is four local bytes, and a byte run that starts halfway through one can
// look like a whole character. The searches must only report matches that begin on a real
// character start.
TEST(TextCutting, AMatchNeverStartsInsideAFourByteCharacter) {
  const std::string ga = L(u8"가"), na = L(u8"나"), kim = L(u8"김");
  ASSERT_EQ(ga.size(), 4u);
  const std::string pair = ga + na;
  // The middle four bytes of two Hangul syllables have a four-byte character's shape; a digit
  // is the second and fourth byte of each.
  const std::string middle = pair.substr(2, 4), digit = ga.substr(1, 1);
  // The slice reads as one whole four-byte character, and a byte search finds it at offset 2,
  // inside ga. FindText must report no match there.
  ASSERT_EQ(LocalCharLength(middle, 0), 4u);
  EXPECT_EQ(pair.find(middle), 2u);
  struct Case {
    std::string text, part;
    size_t first, last;
  } cases[] = {
      {pair, middle, std::string::npos, std::string::npos},
      {pair + middle, middle, 8, 8},
      {ga + digit + ga, digit, 4, 4},
      {kim + "@" + kim + "?" + digit, digit, 10, 10},
      {ga, ga, 0, 0},
      {"a" + ga + "a", "a", 0, 5},
  };
  // Worked offsets for kim+"@"+kim+"?"+digit: kim takes 0-3, @ is at 4, kim takes 5-8 and ? is at
  // 9. The lone digit is therefore at 10, and the digit bytes inside both kims are skipped.
  for (const Case& c : cases) {
    EXPECT_EQ(FindText(c.text, c.part), c.first) << LocalToUtf8(c.text);
    EXPECT_EQ(FindLastText(c.text, c.part), c.last) << LocalToUtf8(c.text);
    EXPECT_EQ(ContainsText(c.text, c.part), c.first != std::string::npos);
  }
  // The cutters use the boundary-aware search. The left mark matches the lone digit at 4, not byte
  // 1 of ga, which leaves y.
  EXPECT_EQ(TextBetween(ga + digit + "yx", digit, "x"), "y");
  // TextLeftOf skips the byte match at 2 inside pair and cuts at the real match at 9, after the
  // bar.
  EXPECT_EQ(TextLeftOf(pair + "|" + middle, middle), pair + "|");
  // In middle|pair the only real match is at 0, because the byte match at 7 lies inside ga. The
  // cut therefore comes right after the first four bytes.
  EXPECT_EQ(TextRightOf(middle + "|" + pair, middle), "|" + pair);
  // The digit bytes inside ga and na are not counted; only the lone digit at 8 is.
  EXPECT_EQ(CountOccurrences(ga + na + digit + ga, digit), 1);
  // A byte count would find middle twice, once inside each pair; neither is a character start.
  EXPECT_EQ(CountOccurrences(pair + pair, middle), 0);
  // A mention of a Korean name is cut whole.
  EXPECT_EQ(TextBetween(":<br/>@" + kim + "?" + L(u8"踢"), "<br/>@", "?"), kim);
}

// The pool holds only one- and two-byte characters. Here the searches must agree exactly with byte
// search, including matches that begin on a character's second byte.
TEST(TextCutting, GbkTextFindsWhatAByteSearchFinds) {
  // GBK characters whose second byte is "@", "[", a letter or a lead byte, and ASCII.
  const std::vector<std::string> pool = {L(u8"丂"), L(u8"乕"), L(u8"你"), L(u8"踢"), "@", "a", "[", "1", "?", " "};
  std::mt19937 random(936);
  for (int round = 0; round < 20000; ++round) {
    std::string text, part;
    // Each text holds zero to nine pool items.
    for (int n = random() % 10; n > 0; --n) text += pool[random() % pool.size()];
    // Half the rounds cut 1-3 bytes from the text at a random offset, so the part is present but
    // may begin mid-character. The min keeps the slice inside the text: with size 5 and from 4,
    // only one byte is possible.
    if (random() % 2 == 0 && text.size() > 1) {
      const size_t from = random() % text.size();
      part = text.substr(from, 1 + random() % std::min<size_t>(3, text.size() - from));
    } else {
      // The other rounds build the part from one or two pool items. Such a part may be absent, and
      // then both sides must give npos.
      for (int n = 1 + random() % 2; n > 0; --n) part += pool[random() % pool.size()];
    }
    ASSERT_EQ(FindText(text, part), text.find(part)) << round;
    ASSERT_EQ(FindLastText(text, part), text.rfind(part)) << round;
  }
}

// Zero parts are dropped from the right only. For example, 0时0分9秒 keeps its inner zeros, and all
// three zero leaves just the date. Nothing is zero-padded.
TEST(ClockTexts, NowTextDropsTrailingZeroParts) {
  struct Case {
    int hour, minute, second;
    std::string want;
  };
  const std::vector<Case> cases = {
      {15, 4, 5, "2016年5月3日15时4分5秒"}, {15, 4, 0, "2016年5月3日15时4分"},
      {15, 0, 0, "2016年5月3日15时"},       {0, 0, 0, "2016年5月3日"},
      {0, 0, 9, "2016年5月3日0时0分9秒"},   {0, 7, 0, "2016年5月3日0时7分"},
  };
  for (const Case& c : cases) {
    // tm_year counts from 1900 and tm_mon from 0, so 116 and 4 mean 2016 and May.
    std::tm t{};
    t.tm_year = 116, t.tm_mon = 4, t.tm_mday = 3;
    t.tm_hour = c.hour, t.tm_min = c.minute, t.tm_sec = c.second;
    EXPECT_EQ(NowTextOf(t), c.want);
  }
  // The current time varies, so NowText is only checked for carrying a date.
  std::string now = NowText();
  EXPECT_NE(now.find("年"), std::string::npos);
}

// 15:04:05 on 3 May 2016, eight hours ahead of UTC, is 07:04:05 UTC, which is 1462259045 seconds.
// The second argument supplies the three millisecond digits, so 7 becomes 007.
TEST(ClockTexts, TimestampIsUnixMillisecondsOnAnEightHourClock) {
  std::tm t{};
  t.tm_year = 116, t.tm_mon = 4, t.tm_mday = 3, t.tm_hour = 15, t.tm_min = 4, t.tm_sec = 5;
  EXPECT_EQ(TimestampTextOf(t, 7), "1462259045007");
  EXPECT_EQ(TimestampTextOf(t, 999), "1462259045999");
  // The live timestamp must also be exactly 13 digits.
  const std::string now = TimestampText();
  ASSERT_EQ(now.size(), 13u);
  EXPECT_EQ(now.find_first_not_of("0123456789"), std::string::npos);
}

// Seeding with 0 restarts the generator, so the same draws come back. The 10000..50000 value is
// the first draw after reseeding.
TEST(RandomNumbers, ReproduceTheGeneratorSequence) {
  SeedRandom(0);
  std::vector<int> got;
  for (int i = 0; i < 10; ++i) got.push_back(RandomInRange(0, 9));
  EXPECT_EQ(got, (std::vector<int>{8, 5, 3, 4, 5, 2, 2, 9, 4, 1}));
  SeedRandom(0);
  EXPECT_EQ(RandomInRange(10000, 50000), 20895);

  // RandomDigits gives exactly the count asked for, all decimal digits, and an empty text for
  // zero.
  const std::string digits = RandomDigits(15);
  ASSERT_EQ(digits.size(), 15u);
  EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(RandomDigits(0), "");
}

// Padding is optional, and CR LF and blanks inside the text are skipped. The decoded bytes may
// include NUL and 0xff.
TEST(Encodings, Base64WithAndWithoutPadding) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"aGVsbG8=", "hello"}, {"aGVsbG8", "hello"},   {"aGVs\r\nbG8=", "hello"},
      {"aGVs bG8", "hello"}, {"aGVsbA==", "hell"},   {"aGVsbA", "hell"},
      {"", ""},              {"/w==", "\xff"},       {"AAEC", std::string("\0\1\2", 3)},
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(Base64Decode(text), bytes) << text;
}

TEST(Encodings, CodePageConversions) {
  const std::string ni = "你";  // the literal is compiled to code page 936
  // The other local literals in this test are only local text if the build really produced these
  // two bytes.
  EXPECT_EQ(ni, "\xC4\xE3");
  EXPECT_EQ(LocalToUtf8(ni + "a"), FromU8(u8"你a"));
  EXPECT_EQ(Utf8ToLocal(FromU8(u8"邀请排行")), "邀请排行");
  EXPECT_EQ(LocalToUtf16("你a"), u"你a");
  EXPECT_EQ(Utf16ToLocal(u"群聊"), "群聊");

  // Characters that code page 936 lacks survive as GB18030 sequences, there and back.
  const std::string other = FromU8(u8"a\u2005b\U0001F600c김·");
  EXPECT_EQ(Utf8ToLocal(other),
            "a\x81\x36\xA4\x31"
            "b\x94\x39\xFC\x36"
            "c\x82\x38\x8B\x31\xA1\xA4");
  // Both round trips give back the original, including the character outside the Basic
  // Multilingual Plane, which needs a surrogate pair in UTF-16.
  EXPECT_EQ(LocalToUtf8(Utf8ToLocal(other)), other);
  EXPECT_EQ(LocalToUtf16(Utf8ToLocal(other)), u"a\u2005b\U0001F600c김·");
  EXPECT_EQ(LocalToUtf8(""), "");
}

TEST(Encodings, UrlEncodeAndDecode) {
  // Underscore and tilde are escaped while dot and hyphen are kept. A blank becomes %20, not +.
  EXPECT_EQ(UrlEncode("a b_c.-"), "a%20b%5Fc.-");
  EXPECT_EQ(UrlEncode("~"), "%7E");
  // The escapes differ from the local bytes C4 E3 checked above. So the text is turned into UTF-8
  // before escaping and back to local text after decoding.
  EXPECT_EQ(UrlEncode("你"), "%E4%BD%A0");
  EXPECT_EQ(UrlEncode(""), "");
  // On decoding, + stays +.
  EXPECT_EQ(UrlDecode("%E4%BD%A0a+b"), "你a+b");
  EXPECT_EQ(UrlDecode("%e4%bd%a0"), "你");
  // A lone %, a non-hex escape or a cut-short escape is kept as literal text.
  EXPECT_EQ(UrlDecode("100%"), "100%");
  EXPECT_EQ(UrlDecode("%zz%4"), "%zz%4");
  EXPECT_EQ(UrlDecode(UrlEncode("群 聊_~")), "群 聊_~");
}

// Only the empty-string and "abc" digests are checked.
TEST(Encodings, Md5AndFiles) {
  EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");

  const auto path = std::filesystem::temp_directory_path() / "qunbot_net_file_test.bin";
  // NUL, 0xff and CR LF in the bytes check that the file is written and read whole and unaltered.
  const std::string bytes("\0\xff\r\n", 4);
  ASSERT_TRUE(WriteFileBytes(path, bytes));
  EXPECT_EQ(ReadFileBytes(path), bytes);
  std::filesystem::remove(path);
  // A file that is missing reads as an empty text.
  EXPECT_EQ(ReadFileBytes(path), "");
  // Writing fails when the folder does not exist; no folders are made for it.
  EXPECT_FALSE(WriteFileBytes(path / "no" / "such", "x"));
}

}  // namespace
}  // namespace qunbot
