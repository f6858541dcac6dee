// The text codec's tables (internal to net/local_text_codec.cpp). They are made at build time by
// net/codec_tables_gen.cpp, which asks the build machine's iconv ("GB18030" and "CP936" against
// "UTF-32LE") about every code point and byte sequence, and are compiled in as read-only data: no
// run-time work, no heap, no first-use cost. Any thread may read them at any time.
#ifndef QUNBOT_NET_LOCAL_TEXT_TABLES_H_
#define QUNBOT_NET_LOCAL_TEXT_TABLES_H_

#include <cstddef>
#include <cstdint>

namespace qunbot::local_text_tables {

constexpr char32_t kNone = 0x110000;  // "no character": beyond every code point
constexpr size_t kTwoByteCodes = 126 * 190;
constexpr uint32_t kBmpFourByteCodes = 39420;

// A code point beyond the BMP that has a two-byte GB18030 code, with that code.
struct TwoByteBeyondBmp {
  char32_t codePoint;
  uint32_t code;  // the two bytes as one big-endian number
};

// GB18030 bytes of every BMP code point as one big-endian number (1, 2 or 4 bytes); "?" for the
// surrogates and for the code points iconv gives no bytes.
extern const uint32_t kGb18030Encode[0x10000];
// The same for the code points of one or two bytes; local_text_internal::kNotNarrow for the
// others and for the surrogates.
extern const uint16_t kGb18030Narrow[0x10000];
// Two-byte code (lead 0x81-0xFE, trail 0x40-0xFE without 0x7F, numbered lead-major) -> code
// point; kNone when iconv decodes none.
extern const char32_t kGb18030DecodeTwo[kTwoByteCodes];
// Four-byte number below kBmpFourByteCodes -> code point; kNone when iconv decodes none.
extern const char32_t kGb18030DecodeFour[kBmpFourByteCodes];
// Every code point beyond the BMP that a two-byte code decodes to, ascending by code point.
extern const TwoByteBeyondBmp kGb18030TwoByteBeyondBmp[];
extern const size_t kGb18030TwoByteBeyondBmpCount;
// Code page 936 bytes of every BMP code point: one byte below 0x100, else lead << 8 | trail; "?"
// for a code point the code page lacks.
extern const uint16_t kCp936Encode[0x10000];

}  // namespace qunbot::local_text_tables

#endif  // QUNBOT_NET_LOCAL_TEXT_TABLES_H_
