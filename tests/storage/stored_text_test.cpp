// Stored text read as local text: both stored forms, surrogate pairs and lone surrogates, as the
// codec's Utf16ToLocal reads the same units.
#include <gtest/gtest.h>

#include <random>

#include "storage/jet/text_codec.h"

namespace qunbot::jet {
namespace {

TEST(StoredText, ReadsAsTheCodecReadsItsUnitsInBothForms) {
  std::mt19937 random(7);
  const char16_t pool[] = {u'a', u'中', u'€', u'\0', 0xD83D, 0xDE00, 0xDC00, u'·', u'ー', 0xFFFF,
                           u'김', 0x00C0, 0x00E9, u'?', 0xE78D};
  std::string stored;  // reused from text to text, as a walk reuses it from row to row
  for (int i = 0; i < 4000; ++i) {
    std::u16string text;
    for (int n = random() % 12; n > 0; --n) text += pool[random() % std::size(pool)];
    JetTextAsLocal(SpanOf(EncodeJetText(text, i % 2 == 0)), &stored);  // compressed where it can be
    ASSERT_EQ(stored, Utf16ToLocal(text)) << i;
  }
  // A memo-sized value goes through a buffer of its own.
  const std::u16string longText(3000, u'김');
  JetTextAsLocal(SpanOf(EncodeJetText(longText, false)), &stored);
  EXPECT_EQ(stored, Utf16ToLocal(longText));
}

}  // namespace
}  // namespace qunbot::jet
