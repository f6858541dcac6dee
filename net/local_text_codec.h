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
// The conversions run on tables made once per process from the C library's iconv ("GB18030",
// "CP936") and give iconv's result for every code point and every byte sequence (the tests compare
// each one). Bad input never stops or loops a conversion:
//   - UTF-8 input: a malformed sequence becomes one "?" (it spans its lead byte and the
//     continuation bytes that follow, as far as the lead promises);
//   - local or code page 936 input: an undecodable byte becomes one "?" and decoding resumes at
//     the next byte;
//   - a character the target lacks becomes one "?": a lone UTF-16 surrogate; in local text the 24
//     private-use code points that the C library's GB18030 gives no bytes; in code page 936 every
//     character outside it (Korean, emoji, characters beyond the BMP...).
// Pure functions; any thread; nothing throws. The tables are built on first use (a few
// milliseconds) under the rules of function-local statics and then only read.
#ifndef QUNBOT_NET_LOCAL_TEXT_CODEC_H_
#define QUNBOT_NET_LOCAL_TEXT_CODEC_H_

#include <cstddef>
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

// --- Code page 936 (files that must stay in it) ----------------------------------------------

// Local text as code page 936 bytes: GBK characters unchanged, the euro sign as 0x80, every
// character the code page lacks as "?".
std::string LocalToCp936(std::string_view local);
// Code page 936 bytes as local text: GBK characters unchanged, 0x80 as the euro sign.
std::string Cp936ToLocal(std::string_view cp936);

// --- Characters in local text ----------------------------------------------------------------

// The number of bytes of the character that starts at byte `at` (0-based): 4 for a four-byte
// sequence, 2 for a lead byte with any byte after it, else 1 (also for a lone or broken lead
// byte). 0 when `at` is past the end.
size_t LocalCharLength(std::string_view text, size_t at);

}  // namespace qunbot

#endif  // QUNBOT_NET_LOCAL_TEXT_CODEC_H_
