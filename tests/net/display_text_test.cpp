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

}  // namespace
}  // namespace qunbot
