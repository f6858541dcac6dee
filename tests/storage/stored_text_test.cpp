// Stored text read as local text and as UTF-8: both stored forms, surrogate pairs and lone
// surrogates, a leading U+FEFF, as the codec's Utf16ToLocal and Utf16ToUtf8 read the same units.
#include <gtest/gtest.h>

#include <random>

#include "storage/jet/text_codec.h"

namespace qunbot::jet {
namespace {

// The local text of a stored value, written where PutJetTextAsLocal writes it.
std::string AsLocal(const std::string& stored) {
  std::string local(4 * stored.size() + 1, '\0');
  local.resize(static_cast<size_t>(PutJetTextAsLocal(SpanOf(stored), local.data()) - local.data()));
  return local;
}

TEST(StoredText, ReadsAsTheCodecReadsItsUnitsInBothForms) {
  std::mt19937 random(7);
  const char16_t pool[] = {u'a',  u'中', u'€',   u'\0',   0xD83D, 0xDE00, 0xDC00, u'·',
                           u'ー', 0xFFFF, u'김', 0x00C0, 0x00E9, u'?',   0xE78D, 0xFEFF};
  for (int i = 0; i < 4000; ++i) {
    std::u16string text;
    for (int n = random() % 12; n > 0; --n) text += pool[random() % std::size(pool)];
    if (!StoredTextReadsBack(text)) continue;
    const std::string stored = EncodeJetText(text, i % 2 == 0);  // compressed where it can be
    ASSERT_EQ(AsLocal(stored), Utf16ToLocal(text)) << i;
    ASSERT_EQ(DecodeJetText(SpanOf(stored)), text) << i;
    std::string utf8 = "x";  // appended to what is there
    AppendJetTextAsUtf8(SpanOf(stored), &utf8);
    ASSERT_EQ(utf8, "x" + Utf16ToUtf8(text)) << i;
  }
  const std::u16string longText(3000, u'김');
  EXPECT_EQ(AsLocal(EncodeJetText(longText, false)), Utf16ToLocal(longText));
}

}  // namespace
}  // namespace qunbot::jet
