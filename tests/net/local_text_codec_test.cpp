// The codec against the C library's iconv, code point by code point and byte sequence by byte
// sequence: every BMP code point and every code point beyond it, every one- and two-byte
// sequence, every sequence of the four-byte shape, every UTF-16 unit, every code page 936 code,
// and random malformed input. The reference is iconv in the loop the codec promises: one "?" per
// refused sequence, then on.
#include "net/local_text_codec.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace qunbot {
namespace {

// How many bytes one "?" covers in the reference loop, given the rest of the input.
using SkipRule = std::function<size_t(std::string_view rest)>;

// Runs iconv over the whole input the way the codec is expected to convert: for each refused
// sequence it writes one "?", skips as many bytes as the SkipRule names (at least 1, at most what
// is left), resets the converter and carries on.
class Reference {
 public:
  Reference(const char* to, const char* from, SkipRule skip)
      : cd_(iconv_open(to, from)), skip_(std::move(skip)) {}
  ~Reference() { iconv_close(cd_); }

  std::string operator()(std::string_view in) {
    std::string out;
    // Resets the conversion state so that an earlier call cannot affect this one.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buffer[4096];
    while (srcLeft > 0) {
      char* dst = buffer;
      size_t dstLeft = sizeof buffer;
      const size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      out.append(buffer, sizeof buffer - dstLeft);
      // E2BIG only means the buffer is full, so the loop drains it and calls again; any other
      // failure takes the "?" path, and a full success ends the loop because nothing is left.
      if (rc != static_cast<size_t>(-1) || errno == E2BIG) continue;
      const size_t n =
          std::min(std::max<size_t>(skip_(std::string_view(src, srcLeft)), 1), srcLeft);
      out.push_back('?');
      src += n;
      srcLeft -= n;
      // Reset again so the bytes after the skip start from a clean state.
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    // A call with no input flushes whatever the converter still holds.
    iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
    out.append(buffer, sizeof buffer - dstLeft);
    return out;
  }

 private:
  iconv_t cd_;
  SkipRule skip_;
};

// Gives how many bytes of a malformed UTF-8 sequence make one "?": the length the lead byte
// promises, cut at the first byte that is not a continuation. For "\xe4\xbd" followed by "b", want
// is 3 and n stops at 2. A stray continuation byte, C0, C1 or a lead above F4 counts as one byte
// on its own.
size_t Utf8Skip(std::string_view s) {
  const auto lead = static_cast<unsigned char>(s[0]);
  const size_t want = lead < 0x80                    ? 1
                      : lead >= 0xF0 && lead <= 0xF4 ? 4
                      : lead >= 0xE0                 ? 3
                      : lead >= 0xC2 && lead <= 0xDF ? 2
                                                     : 1;
  size_t n = 1;
  while (n < want && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) ++n;
  return n;
}
// For the local and code page 936 decoders, each refusal skips exactly one byte.
size_t OneByte(std::string_view) { return 1; }

// The length of the GB18030 character at the start of `s` as iconv reads it; 1 when none.
size_t Gb18030CharSkip(std::string_view s) {
  // A static converter, so probing lengths does not open a new iconv descriptor on every call.
  static Reference decode("UTF-32LE", "GB18030", OneByte);
  // Tries one, two and four bytes, the lengths a GB18030 character can have.
  for (size_t n : {1, 2, 4}) {
    if (n > s.size()) break;
    const std::string u = decode(s.substr(0, n));
    if (u.size() == 4 && u != "????") return n;  // one character, not four refused bytes
  }
  return 1;
}

// Encodes without checking for surrogates, so callers skip D800 to DFFF themselves; for example
// U+20AC gives E2 82 AC.
std::string Utf8Of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string Hex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : bytes) {
    out += kHex[static_cast<unsigned char>(ch) >> 4];
    out += kHex[static_cast<unsigned char>(ch) & 15];
  }
  return out;
}

// Counts disagreements and reports the first few with their input.
class Tally {
 public:
  explicit Tally(std::string what) : what_(std::move(what)) {}
  // The check runs when the Tally goes out of scope, so every disagreement in a test is counted
  // before the test fails.
  ~Tally() { EXPECT_EQ(mismatches_, 0) << what_; }
  void Check(std::string_view input, const std::string& mine, const std::string& theirs) {
    if (mine == theirs) return;
    // Only the first five are printed, so a whole range that disagrees does not flood the output.
    if (++mismatches_ <= 5) {
      ADD_FAILURE() << what_ << ": input " << Hex(input) << " gives " << Hex(mine) << ", iconv "
                    << Hex(theirs);
    }
  }

 private:
  std::string what_;
  int mismatches_ = 0;
};

// Written low byte first, to match iconv's UTF-16LE output.
std::string Utf16Bytes(const std::u16string& text) {
  std::string out;
  for (char16_t u : text) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

TEST(LocalTextCodec, EveryCodePointThereAndBackAsIconvDoes) {
  Reference toLocal("GB18030", "UTF-8", Utf8Skip);
  Reference toUtf8("UTF-8", "GB18030", OneByte);
  Reference toUtf16("UTF-16LE", "UTF-8", Utf8Skip);
  Tally in("UTF-8 to local"), out("local to UTF-8"), wide("local to UTF-16"),
      back("UTF-16 to local"), unicode("UTF-8 and UTF-16"), measure("code page 936 length");
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string utf8 = Utf8Of(c);
    const std::string local = Utf8ToLocal(utf8);
    in.Check(utf8, local, toLocal(utf8));
    out.Check(local, LocalToUtf8(local), toUtf8(local));
    const std::u16string utf16 = LocalToUtf16(local);
    // The reference goes through UTF-8 in two iconv steps, from local to UTF-8 and then to
    // UTF-16LE.
    wide.Check(local, Utf16Bytes(utf16), toUtf16(toUtf8(local)));
    back.Check(local, Utf16ToLocal(utf16), local);
    // A surrogate pair beyond the BMP: for U+1F600, 0x1F600 − 0x10000 = 0xF600, whose top ten bits
    // give D83D and whose low ten bits give DE00.
    const std::u16string unit = c < 0x10000 ? std::u16string(1, static_cast<char16_t>(c))
                                            : std::u16string{static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
                                                             static_cast<char16_t>(0xDC00 + (c & 0x3FF))};
    unicode.Check(utf8, Utf16Bytes(Utf8ToUtf16(utf8)), Utf16Bytes(unit));
    unicode.Check(utf8, Utf16ToUtf8(unit), utf8);
    // The length Cp936Length predicts must equal the size that LocalToCp936 actually produces.
    measure.Check(local, std::to_string(Cp936Length(local)), std::to_string(LocalToCp936(local).size()));
  }
}

TEST(LocalTextCodec, EveryShortAndFourByteSequenceDecodesAsIconvDoes) {
  Reference toUtf8("UTF-8", "GB18030", OneByte);
  Tally tally("local to UTF-8");
  std::string bytes;
  for (int a = 0; a < 256; ++a) {
    bytes.assign(1, static_cast<char>(a));
    tally.Check(bytes, LocalToUtf8(bytes), toUtf8(bytes));
    // Two-byte sequences are tried only for leads from 0x80 up, since ASCII bytes stand alone.
    for (int b = 0; b < 256 && a >= 0x80; ++b) {
      bytes.assign({static_cast<char>(a), static_cast<char>(b)});
      tally.Check(bytes, LocalToUtf8(bytes), toUtf8(bytes));
    }
  }
  // 126 × 10 × 126 × 10 = 1,587,600 sequences of the four-byte shape.
  for (int a = 0x81; a <= 0xFE; ++a) {
    for (int b = 0x30; b <= 0x39; ++b) {
      for (int c = 0x81; c <= 0xFE; ++c) {
        for (int d = 0x30; d <= 0x39; ++d) {
          bytes.assign({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c),
                        static_cast<char>(d)});
          tally.Check(bytes, LocalToUtf8(bytes), toUtf8(bytes));
        }
      }
    }
  }
}

TEST(LocalTextCodec, LoneSurrogatesAndBadBytesBecomeOneQuestionMarkEach) {
  EXPECT_EQ(Utf16ToLocal(std::u16string(u"x") + char16_t(0xD800) + u"y" + char16_t(0xDC00)),
            "x?y?");
  EXPECT_EQ(Utf8ToLocal(std::string("a\xff\xfe"
                                    "b\xe4\xbd",
                                    6)),
            "a??b?");
  EXPECT_EQ(LocalToUtf8(std::string("\x80"
                                    "a\x81",
                                    3)),
            "?a?");
  // Conversion stops at the first zero byte.
  EXPECT_EQ(Utf8BytesToLocal(std::string("ab\0cd", 5)), "ab");
  EXPECT_EQ(Utf8BytesToLocal(""), "");

  Reference toLocal("GB18030", "UTF-8", Utf8Skip);
  Reference toUtf8("UTF-8", "GB18030", OneByte);
  Tally in("UTF-8 to local"), out("local to UTF-8");
  // Bytes that make and break sequences, in random order.
  const std::string alphabet(
      "\x00\x30\x41\x7f\x80\x8f\x90\xa0\xbf\xc0\xc2\xdf\xe0\xed\xef\xf0\xf4\xf5\xff\x81\xfe\x39",
      22);
  // A fixed seed keeps the random input the same from run to run.
  std::mt19937 random(936);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1), length(1, 12);
  for (int round = 0; round < 50000; ++round) {
    std::string bytes(length(random), '\0');
    for (char& ch : bytes) ch = alphabet[pick(random)];
    in.Check(bytes, Utf8ToLocal(bytes), toLocal(bytes));
    out.Check(bytes, LocalToUtf8(bytes), toUtf8(bytes));
  }
}

TEST(LocalTextCodec, GbkCharactersKeepTheirBytesAndCodePage936IsKeptForFiles) {
  Reference cp936ToUtf8("UTF-8", "CP936", OneByte);
  Reference utf8ToCp936("CP936", "UTF-8", Utf8Skip);
  Reference cp936ToLocal("GB18030", "CP936", OneByte);
  // Gb18030CharSkip makes a whole four-byte local character that CP936 lacks turn into one "?",
  // not four.
  Reference localToCp936("CP936", "GB18030", Gb18030CharSkip);
  Tally same("GBK bytes kept"), file("local to code page 936"), read("code page 936 to local");
  int gbkCharacters = 0;
  for (char32_t c = 0; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string gbk = utf8ToCp936(Utf8Of(c));
    const std::string local = Utf8ToLocal(Utf8Of(c));
    file.Check(local, LocalToCp936(local), gbk);
    // Skips characters CP936 lacks, that is, where iconv gave "?" for anything other than "?"
    // itself.
    if (gbk == "?" && c != '?') continue;
    ++gbkCharacters;
    // The euro sign is left out because CP936 gives it the single byte 0x80 while the local form
    // differs; the two lines after the loop check it separately.
    if (c != 0x20AC) same.Check(Utf8Of(c), local, gbk);
  }
  EXPECT_EQ(gbkCharacters, 21920);
  EXPECT_EQ(LocalToCp936(Utf8ToLocal(Utf8Of(0x20AC))), "\x80");
  EXPECT_EQ(Cp936ToLocal("\x80"), Utf8ToLocal(Utf8Of(0x20AC)));
  EXPECT_EQ(LocalToCp936(Utf8ToLocal(Utf8Of(0x1F600))), "?");  // one "?" for four bytes

  std::string bytes;
  for (int a = 0; a < 256; ++a) {
    bytes.assign(1, static_cast<char>(a));
    read.Check(bytes, Cp936ToLocal(bytes), cp936ToLocal(bytes));
    for (int b = 0; b < 256 && a >= 0x80; ++b) {
      bytes.assign({static_cast<char>(a), static_cast<char>(b)});
      read.Check(bytes, Cp936ToLocal(bytes), cp936ToLocal(bytes));
      file.Check(bytes, LocalToCp936(bytes), localToCp936(bytes));
    }
  }
}

TEST(LocalTextCodec, CodePage936LengthsAndCutsOfMixedText) {
  const std::vector<std::string> pool = {"a", "1", Utf8ToLocal("\xe4\xbd\xa0"), Utf8ToLocal("\xea\xb9\x80"),
                                         Utf8ToLocal("\xe2\x82\xac"), Utf8ToLocal("\xf0\x9f\x98\x80"),
                                         Utf8ToLocal("\xc2\xb7")};
  EXPECT_EQ(Cp936Length("a\x81"), 2u);  // a lone lead byte: one "?"
  std::mt19937 random(936);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (int n = random() % 12; n > 0; --n) text += pool[random() % pool.size()];
    const size_t length = Cp936Length(text);
    ASSERT_EQ(length, LocalToCp936(text).size());
    // The limit runs from 0 to length + 1, so cuts at the very start, in the middle and past the
    // end are all covered.
    const size_t limit = random() % (length + 2);
    const size_t cut = Cp936Prefix(text, limit);
    ASSERT_LE(Cp936Length(text.substr(0, cut)), limit);
    if (cut < text.size()) {
      // The cut is the longest fit: adding the next whole character would go past the limit.
      ASSERT_GT(Cp936Length(text.substr(0, cut + LocalCharLength(text, cut))), limit);
    }
    ASSERT_EQ(LocalCharStart(text, cut), cut) << "a cut never splits a character";
  }
}

TEST(LocalTextCodec, CharacterStartsFoundFromAnywhere) {
  const std::string ga = Utf8ToLocal("\xea\xb0\x80"), ni = Utf8ToLocal("\xe4\xbd\xa0");
  const std::string text = "a" + ga + ni + "1" + ga + ga + " " + ni;  // a, 4, 2, 1, 4, 4, 1, 2 bytes
  const size_t starts[] = {0, 1, 1, 1, 1, 5, 5, 7, 8, 8, 8, 8, 12, 12, 12, 12, 16, 17, 17, 19};
  for (size_t at = 0; at < text.size(); ++at) {
    EXPECT_EQ(LocalCharStart(text, at), starts[at]) << at;
    // Passing a start already known as the third argument gives the same answer.
    EXPECT_EQ(LocalCharStart(text, at, LocalCharStart(text, at)), starts[at]) << at;
  }
  // The end of the text is a start of its own.
  EXPECT_EQ(LocalCharStart(text, text.size()), text.size());
}

TEST(LocalTextCodec, CharacterLengthsNeverSplitAFourByteSequence) {
  const std::string korean = Utf8ToLocal("\xea\xb9\x80");  // U+AE40
  ASSERT_EQ(korean.size(), 4u);
  const std::string text = "a" + std::string("你") + korean + "\x81";
  struct Case {
    size_t at;
    size_t length;
  } cases[] = {{0, 1}, {1, 2}, {3, 4}, {7, 1}, {8, 0}};
  for (const Case& c : cases) EXPECT_EQ(LocalCharLength(text, c.at), c.length) << c.at;
  EXPECT_EQ(LocalCharLength("\x81"
                            "0\x81",
                            0),
            2u);  // cut short: a lead and one byte
}

}  // namespace
}  // namespace qunbot
