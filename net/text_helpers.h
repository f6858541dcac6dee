// Text, encoding, random and file helpers used everywhere in the core.
//
// Texts are local text (GB18030: code page 936's bytes for every GBK character, see
// local_text_codec.h, which also holds the conversions); UTF-8 appears only where a name says so.
// Positions count bytes. Every function may be called from any thread. The functions are pure,
// except NowText and TimestampText (they read the local clock), the three random operations (they
// share one process-wide 32-bit generator state without a lock: interleaved calls may repeat or
// skip numbers, never crash) and the two file functions. None throws: failures give the empty
// text, empty bytes, 0 or false.
#ifndef QUNBOT_NET_TEXT_HELPERS_H_
#define QUNBOT_NET_TEXT_HELPERS_H_

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

#include "net/local_text_codec.h"

namespace qunbot {

// --- Cutting texts ---------------------------------------------------------------------------
//
// Searches compare bytes, as they always have, with one rule more: a match never starts inside
// a four-byte character (whose second and fourth bytes are ASCII digits), so a marker is never
// found in a character that merely contains its bytes. For GBK text every result is the one a
// plain byte search gives.

// The first position at or after `from` where `part` occurs; npos when it does not. `from` must
// be a character boundary (0, or the end of an earlier match). An empty `part` is found at `from`.
size_t FindText(std::string_view text, std::string_view part, size_t from = 0);
// The last position where `part` occurs; npos when it does not.
size_t FindLastText(std::string_view text, std::string_view part);
bool ContainsText(std::string_view text, std::string_view part);
// `text` without the spaces and tabs at its two ends (a view into `text`).
std::string_view TrimBlanks(std::string_view text);
// True when the two texts are equal with ASCII letters compared without regard to case (header
// names, URL schemes, host names).
bool SameAsciiNoCase(std::string_view a, std::string_view b);

// The text between the first `left` and the first `right` after it; "" when either is missing.
// Every "#引号" inside a marker stands for one double quote.
std::string TextBetween(std::string_view text, std::string_view left, std::string_view right);
// The text before the first `marker`; "" when it does not occur.
std::string TextLeftOf(std::string_view text, std::string_view marker);
// The text after the last `marker`; "" when it does not occur.
std::string TextRightOf(std::string_view text, std::string_view marker);
// Non-overlapping occurrences of `sub`, counted from the start, ASCII letters compared without
// regard to case. 0 for an empty `sub`.
int CountOccurrences(std::string_view text, std::string_view sub);

// --- Clock texts -----------------------------------------------------------------------------

// The local date and time as '2016年5月3日15时4分5秒': no leading zeros, hours 0 to 23, trailing
// zero parts of the time left out ('2016年5月3日15时4分', '2016年1月1日' at midnight).
std::string NowText();
std::string NowTextOf(const std::tm& local);
// 13 digits: whole seconds from the local 1970-01-01 08:00:00 to the local time now, then the
// current millisecond as three digits (the Unix time in milliseconds on a UTC+8 clock).
std::string TimestampText();
std::string TimestampTextOf(const std::tm& local, int millisecond);

// --- The protocol's random numbers -----------------------------------------------------------

// Sets the generator state; without a seed, to the millisecond tick count since start-up.
void SeedRandom();
void SeedRandom(std::uint32_t seed);
// Advances the state (x * 214013 + 2531011 mod 2^32) and maps it into [low, high]. low <= high.
int RandomInRange(int low, int high);
// Reseeds from the tick count, then `count` digits of RandomInRange(0, 9). count <= 0 gives "".
std::string RandomDigits(int count);

// --- Encodings -------------------------------------------------------------------------------

// Standard base64 (RFC 4648), closing "=" optional; spaces and line breaks are skipped, and so is
// any other character outside the alphabet. A dangling single character yields nothing.
std::string Base64Decode(std::string_view text);
// Utf8BytesToLocal, LocalToUtf8, Utf8ToLocal and the other conversions: local_text_codec.h.
// Percent encoding of the text's UTF-8 bytes: ASCII letters, digits, "-" and "." stay, every
// other byte becomes "%XX" (upper-case hex). "" gives "".
std::string UrlEncode(std::string_view local);
// "%XX" (either case) becomes that byte, everything else (a "+" too) is copied; the bytes are then
// read as UTF-8 and converted to local text.
std::string UrlDecode(std::string_view text);
// MD5 digest of the bytes in lower-case hex (32 characters); "" if the digest fails.
std::string Md5Hex(std::string_view bytes);

// --- Files -----------------------------------------------------------------------------------

// The whole file; empty bytes when it is missing or unreadable.
std::string ReadFileBytes(const std::filesystem::path& path);
// Replaces the file with the bytes; false when it cannot be written.
bool WriteFileBytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace qunbot

#endif  // QUNBOT_NET_TEXT_HELPERS_H_
