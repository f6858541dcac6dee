// What a view shows for the service's emoji markup: the emoji, in both forms the names carry;
// everything else as it is.
#include "net/display_text.h"

#include <gtest/gtest.h>

#include "net/local_text_codec.h"

namespace qunbot {
namespace {

std::string L(std::u8string_view utf8) { return Utf8ToLocal(FromU8(utf8)); }

TEST(DisplayText, ShowsEmojiMarkupAsTheEmojiItNames) {
  const struct {
    std::u8string_view text, shown;
  } cases[] = {
      {u8"赵六<span class=\"emoji emoji1f602\"></span>", u8"赵六😂"},
      {u8"测试群emoji emoji1f389 ", u8"测试群🎉"},  // the contact list's flattened form
      {u8"Aemoji emoji1f639 B", u8"A😹B"},
      {u8"<span class=\"emoji emoji1f1e81f1f3\"></span>", u8"🇨🇳"},
      {u8"<span class=\"emoji emoji2600\"></span><span class=\"emoji emoji1f389\"></span>!", u8"☀🎉!"},
      {u8"김민수<span class=\"emoji emoji1f44d1f3fb\"></span>𠀀", u8"김민수👍🏻𠀀"},
      // Not emoji markup, or markup that names nothing: as it is.
      {u8"<span class=\"qqemoji qqemoji13\"></span>", u8"<span class=\"qqemoji qqemoji13\"></span>"},
      {u8"emoji emoji1f389", u8"emoji emoji1f389"},
      {u8"emoji emoji1f6 x", u8"emoji emoji1f6 x"},
      {u8"emoji emojid800 ", u8"emoji emojid800 "},
      {u8"<span class=\"emoji emoji\"></span>", u8"<span class=\"emoji emoji\"></span>"},
      {u8"价格 emoji", u8"价格 emoji"},
      {u8"", u8""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LocalToUtf8(DisplayText(L(c.text))), FromU8(c.shown)) << FromU8(c.text);
  }
}

// What could steer a terminal, start a line, disguise one or break XML shows in a visible form;
// everything else, names in every script included, comes back byte for byte.
TEST(VisibleText, ShowsControlsLineBreaksOverridesAndNonCharacters) {
  const struct {
    std::u8string_view text, oneLine, lines;  // VisibleText(text), and with "\r\n" kept
  } cases[] = {
      {u8"\x1b]0;x\x07\x1b[2J名", u8"␛]0;x␇␛[2J名", u8"␛]0;x␇␛[2J名"},
      {u8"甲\r\n2026年1月1日 伪造", u8"甲␍␊2026年1月1日 伪造", u8"甲\r\n2026年1月1日 伪造"},
      {u8"a\rb\nc\td\x7f\x01", u8"a␍b␊c␉d␡␁", u8"a␍b␊c␉d␡␁"},
      {u8"x\u0085y\u009bz", u8"x<U+0085>y<U+009B>z", u8"x<U+0085>y<U+009B>z"},
      {u8"\u202etxt.exe\u2066\u2028", u8"<U+202E>txt.exe<U+2066><U+2028>", u8"<U+202E>txt.exe<U+2066><U+2028>"},
      {u8"坏\uffff名\ufffe", u8"坏<U+FFFF>名<U+FFFE>", u8"坏<U+FFFF>名<U+FFFE>"},
      // Unchanged: every other character.
      {u8"张三 김민수 😀𠀀 €‎ ‌", u8"张三 김민수 😀𠀀 €‎ ‌", u8"张三 김민수 😀𠀀 €‎ ‌"},
      {u8"", u8"", u8""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LocalToUtf8(VisibleText(L(c.text))), FromU8(c.oneLine)) << FromU8(c.text);
    EXPECT_EQ(LocalToUtf8(VisibleText(L(c.text), true)), FromU8(c.lines)) << FromU8(c.text);
  }
  // The emoji markup of a control character shows visibly too, not as the control.
  EXPECT_EQ(LocalToUtf8(DisplayText(L(u8"<span class=\"emoji emoji001b\"></span>[2J"))), FromU8(u8"␛[2J"));
  EXPECT_EQ(LocalToUtf8(DisplayLine(L(u8"a\r\nb"))), FromU8(u8"a␍␊b"));
}

}  // namespace
}  // namespace qunbot
