// The core's text ("local text") and its one codec: UTF-8, UTF-16 and code page 936 to and from it.
//
// Local text is GB18030. Every character that code page 936 (GBK) has keeps the very bytes it has
// there (one exception: the euro sign, 0x80 in code page 936, is A2 E3 here), so byte counts,
// byte-wise matches and the core's literals of GBK text are what they always were; every other
// character survives as a two- or four-byte sequence. A four-byte sequence is a lead byte
// 0x81-0xFE, a digit byte 0x30-0x39, a byte 0x81-0xFE and a digit byte again: code that splits or
// measures local text by bytes steps over characters with LocalCharLength, never by lead byte
// alone.
//
// The conversions run on tables made at build time from the build machine's C library iconv
// ("GB18030", "CP936") and compiled in as read-only data (net/local_text_tables.h); they give
// iconv's result for every code point and every byte sequence (the tests compare each one with the
// iconv of the machine they run on). Bad input never stops or loops a conversion:
//   - UTF-8 input: a malformed sequence becomes one "?" (it spans its lead byte and the
//     continuation bytes that follow, as far as the lead promises);
//   - local or code page 936 input: an undecodable byte becomes one "?" and decoding resumes at
//     the next byte;
//   - a character the target lacks becomes one "?": a lone UTF-16 surrogate; in local text the 24
//     private-use code points that the C library's GB18030 gives no bytes; in code page 936 every
//     character outside it (Korean, emoji, characters beyond the BMP...).
// Pure functions; any thread; nothing throws. No first-use cost: the tables need no setup, no heap
// and no static initialisation.
#ifndef QUNBOT_NET_LOCAL_TEXT_CODEC_H_
#define QUNBOT_NET_LOCAL_TEXT_CODEC_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qunbot {

// --- UTF-8 (the network edge) ----------------------------------------------------------------

std::string Utf8ToLocal(std::string_view utf8);
std::string LocalToUtf8(std::string_view local);
// The same, appending to `out` (no temporary text).
void AppendUtf8AsLocal(std::string_view utf8, std::string& out);
void AppendLocalAsUtf8(std::string_view local, std::string& out);
// UTF-8 bytes to local text, cut at the first zero byte. Empty input gives "".
std::string Utf8BytesToLocal(std::string_view bytes);
// A C++20 u8"..." literal as a std::string of the same UTF-8 bytes.
std::string FromU8(std::u8string_view utf8);

// --- UTF-16 (the window and the database edge) -----------------------------------------------

std::u16string LocalToUtf16(std::string_view local);
std::string Utf16ToLocal(std::u16string_view utf16);

// UTF-16 to local text one unit at a time, for code that reads units out of a form of its own
// (the database's stored text): the same text as Utf16ToLocal, written into the caller's buffer
// without a UTF-16 string in between. One object per text being converted; not shared between
// threads.
class Utf16UnitWriter {
 public:
  Utf16UnitWriter();
  // Writes the local bytes that `unit` completes at `out` (room for five bytes: a waiting high
  // surrogate's "?" and the unit's four) and returns the end of what it wrote. A high surrogate
  // writes nothing: it waits for the unit after it.
  char* Put(char16_t unit, char* out) {
    if (high_ == 0 && (unit < 0xD800 || unit > 0xDFFF)) return PutCode(encode_[unit], out);
    return PutSurrogate(unit, out);
  }
  // Ends the text: a high surrogate still waiting becomes "?". Returns the end of what it wrote;
  // the writer is then ready for the next text.
  char* Finish(char* out);

 private:
  // `code` holds the 1, 2 or 4 bytes of a character as one big-endian number.
  static char* PutCode(uint32_t code, char* out) {
    if (code < 0x100) {
      *out = static_cast<char>(code);
      return out + 1;
    }
    if (code < 0x10000) {
      out[0] = static_cast<char>(code >> 8);
      out[1] = static_cast<char>(code);
      return out + 2;
    }
    out[0] = static_cast<char>(code >> 24);
    out[1] = static_cast<char>(code >> 16);
    out[2] = static_cast<char>(code >> 8);
    out[3] = static_cast<char>(code);
    return out + 4;
  }
  char* PutSurrogate(char16_t unit, char* out);

  const uint32_t* encode_;  // the local bytes of every BMP code point
  char16_t high_ = 0;       // a high surrogate waiting for its low one
};

namespace local_text_internal {
constexpr uint16_t kNotNarrow = 0xFFFF;
// The local bytes (one or two, as one big-endian number) of every BMP code point that takes one
// or two; kNotNarrow for the others and for the surrogates.
const uint16_t* NarrowCodes();
// Writes the character that starts at unit *i of the `units` units at `bytes` (one that is not
// narrow: four bytes, a surrogate pair, or a lone surrogate's "?"), leaving *i on its last unit.
char* PutWideUnit(const unsigned char* bytes, size_t units, size_t* i, char* out);
}  // namespace local_text_internal

// UTF-16 little-endian bytes (`units` units from `bytes`: the database's plain stored form) as
// local text written at `out`, which has room for four bytes per unit and one more; returns the
// end of what it wrote. The same text as Utf16ToLocal, in one tight loop inlined into the caller
// (the store's walks convert every row through it).
inline char* PutUtf16LeAsLocal(const unsigned char* bytes, size_t units, char* out) {
  const uint16_t* narrow = local_text_internal::NarrowCodes();
  const unsigned char* const end = bytes + 2 * units;
  for (const unsigned char* p = bytes; p < end; p += 2) {
    const uint16_t code = narrow[p[0] | p[1] << 8];
    if (code < 0x100) {
      *out++ = static_cast<char>(code);
    } else if (code != local_text_internal::kNotNarrow) [[likely]] {
      out[0] = static_cast<char>(code >> 8);
      out[1] = static_cast<char>(code);
      out += 2;
    } else {
      size_t i = static_cast<size_t>(p - bytes) / 2;
      out = local_text_internal::PutWideUnit(bytes, units, &i, out);
      p = bytes + 2 * i;
    }
  }
  return out;
}

// UTF-16 and UTF-8 to each other, without a code page (names in the database engine's messages
// and its command-line tool): a lone surrogate and a malformed UTF-8 sequence become one "?".
std::string Utf16ToUtf8(std::u16string_view utf16);
std::u16string Utf8ToUtf16(std::string_view utf8);

// The local bytes of one code point (a surrogate or a value beyond U+10FFFF gives "?").
void AppendCodePointAsLocal(char32_t c, std::string& out);

// --- Code page 936 (files that must stay in it) ----------------------------------------------

// Local text as code page 936 bytes: GBK characters unchanged, the euro sign as 0x80, every
// character the code page lacks as "?".
std::string LocalToCp936(std::string_view local);
// Code page 936 bytes as local text: GBK characters unchanged, 0x80 as the euro sign.
std::string Cp936ToLocal(std::string_view cp936);
// How many bytes local text takes in code page 936, i.e. LocalToCp936(local).size(): one for an
// ASCII character and the euro sign, two for every other GBK character, and one for a character
// the code page lacks (the "?" it becomes there). Rules that count "bytes" count these, so GBK
// text counts what it always counted.
size_t Cp936Length(std::string_view local);
// The length in local bytes of the longest start of `local` that ends at a character boundary
// and takes at most `cp936Bytes` bytes in code page 936 (the cut of a field of that size).
size_t Cp936Prefix(std::string_view local, size_t cp936Bytes);

// --- Characters in local text ----------------------------------------------------------------

// The number of bytes of the character that starts at byte `at` (0-based): 4 for a four-byte
// sequence, 2 for a lead byte with any byte after it, else 1 (also for a lone or broken lead
// byte). 0 when `at` is past the end.
size_t LocalCharLength(std::string_view text, size_t at);
// The byte where the character that holds byte `at` starts (`at` itself when it starts one; the
// text's size when `at` is past the end). `from` is a character boundary at or before `at` where
// parsing may begin. Exact for well-formed local text (all that the conversions above make):
// there a byte below 0x40 that is no digit is always a character of its own, so parsing begins
// after the last such byte before `at` and seldom walks far.
size_t LocalCharStart(std::string_view text, size_t at, size_t from = 0);

}  // namespace qunbot

#endif  // QUNBOT_NET_LOCAL_TEXT_CODEC_H_
