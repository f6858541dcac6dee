// The code page 936 table agrees with iconv for every UTF-16 code unit, alone and in texts.
#include <gtest/gtest.h>

#include <iconv.h>

#include <random>

#include "storage/jet/cp936_table.h"
#include "storage/jet/text_codec.h"

namespace qunbot::jet {
namespace {

// iconv over a whole text, "?" for each unit it cannot convert (as the engine did before).
std::string IconvGbk(const std::u16string& text) {
  iconv_t cd = iconv_open("CP936", "UTF-16LE");
  std::string in;
  for (char16_t c : text) in += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  std::string out;
  char* src = in.data();
  size_t left = in.size();
  char buffer[256];
  while (left > 0) {
    char* dst = buffer;
    size_t room = sizeof buffer;
    size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buffer, dst - buffer);
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      out += '?';
      src += 2;
      left -= 2;
    }
  }
  iconv_close(cd);
  return out;
}

TEST(Cp936Table, EveryCodeUnitAsIconvGivesIt) {
  const Cp936Table& table = Cp936Table::Get();
  size_t mapped = 0;
  for (uint32_t u = 0; u < 0x10000; ++u) {
    std::string ours;
    table.Append(static_cast<char16_t>(u), &ours);
    ASSERT_EQ(ours, IconvGbk(std::u16string(1, static_cast<char16_t>(u)))) << std::hex << u;
    mapped += ours != "?";
  }
  EXPECT_GT(mapped, 21000u);  // GBK's characters
}

TEST(Cp936Table, TextsWithPairsAndLoneSurrogatesAsIconvGivesThem) {
  std::mt19937 random(7);
  const char16_t pool[] = {u'a', u'中', u'€', u'\0', 0xD83D, 0xDE00, 0xDC00, u'·', u'ー', 0xFFFF};
  std::string stored;  // reused from text to text, as a walk reuses it from row to row
  for (int i = 0; i < 2000; ++i) {
    std::u16string text;
    for (int n = random() % 12; n > 0; --n) text += pool[random() % std::size(pool)];
    ASSERT_EQ(Utf16ToGbk(text), IconvGbk(text)) << i;
    JetTextAsGbk(SpanOf(EncodeJetText(text, i % 2 == 0)), &stored);  // compressed where it can be
    EXPECT_EQ(stored, IconvGbk(text)) << i;
  }
}

}  // namespace
}  // namespace qunbot::jet
