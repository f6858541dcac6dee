// The codec's tables and loops. See local_text_codec.h for the contract.
//
// GB18030 in brief: bytes 0x00-0x7F are ASCII; a lead byte 0x81-0xFE starts either a two-byte
// code (second byte 0x40-0x7E or 0x80-0xFE, 126 x 190 codes, all in the BMP) or a four-byte code
// (second and fourth byte 0x30-0x39, third 0x81-0xFE). Four-byte codes are numbered linearly;
// numbers below 39,420 hold the rest of the BMP, numbers from 189,000 on are U+10000 onwards in
// order. The two-byte codes and the BMP's four-byte codes come from the tables that the build made
// from iconv (net/local_text_tables.h); the planes beyond the BMP are computed, except for the few
// characters there that the C library gives two-byte codes (U+20087 is FE 51, for example).
#include "net/local_text_codec.h"

#include "net/local_text_tables.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace qunbot {
namespace {

using local_text_tables::kBmpFourByteCodes;
using local_text_tables::kCp936Encode;
using local_text_tables::kGb18030DecodeFour;
using local_text_tables::kGb18030DecodeTwo;
using local_text_tables::kGb18030Encode;
using local_text_tables::kGb18030Narrow;
using local_text_tables::kNone;
using local_text_internal::kNotNarrow;  // in kGb18030Narrow: four bytes, or a surrogate

constexpr uint32_t kQuestion = '?';
constexpr uint32_t kSupplementaryFirst = 189000;  // the four-byte number of U+10000

bool IsLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
bool IsDigit(unsigned char b) { return b >= 0x30 && b <= 0x39; }
bool IsTwoByteTrail(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }
size_t TwoByteIndex(unsigned char lead, unsigned char trail) {
  return (lead - 0x81u) * 190u + (trail - 0x40u) - (trail > 0x7F ? 1u : 0u);
}
uint32_t FourByteNumber(const unsigned char* p) {
  return (((p[0] - 0x81u) * 10u + (p[1] - 0x30u)) * 126u + (p[2] - 0x81u)) * 10u + (p[3] - 0x30u);
}
uint32_t FourByteCode(uint32_t number) {  // the four bytes as one big-endian number
  return (0x81u + number / 12600u) << 24 | (0x30u + number / 1260u % 10u) << 16 |
         (0x81u + number / 10u % 126u) << 8 | (0x30u + number % 10u);
}

// --- Local text: one character at a time ---------------------------------------------------------

// Decodes the character at p (before end): its code point and its length in bytes; code point
// kNone and length 1 when the byte there starts no character.
char32_t DecodeLocal(const unsigned char* p, const unsigned char* end, size_t* length) {
  *length = 1;
  if (*p < 0x80) return *p;
  if (!IsLead(*p) || end - p < 2) return kNone;
  if (IsTwoByteTrail(p[1])) {
    const char32_t c = kGb18030DecodeTwo[TwoByteIndex(p[0], p[1])];
    if (c != kNone) *length = 2;
    return c;
  }
  if (!IsDigit(p[1]) || end - p < 4 || !IsLead(p[2]) || !IsDigit(p[3])) return kNone;
  const uint32_t number = FourByteNumber(p);
  char32_t c = kNone;
  if (number < kBmpFourByteCodes) {
    c = kGb18030DecodeFour[number];
  } else if (number >= kSupplementaryFirst && number - kSupplementaryFirst < 0x100000) {
    c = 0x10000 + (number - kSupplementaryFirst);
  }
  if (c != kNone) *length = 4;
  return c;
}

// Writes the 1, 2 or 4 bytes of `code` at `out`; the end of what it wrote.
char* PutCode(uint32_t code, char* out) {
  if (code >= 0x10000) {
    *out++ = static_cast<char>(code >> 24);
    *out++ = static_cast<char>(code >> 16);
  }
  if (code >= 0x100) *out++ = static_cast<char>(code >> 8);
  *out++ = static_cast<char>(code);
  return out;
}

void AppendCode(uint32_t code, std::string& out) {
  char bytes[4];
  out.append(bytes, static_cast<size_t>(PutCode(code, bytes) - bytes));
}

// The local bytes of a code point beyond the BMP, as one big-endian number.
uint32_t LocalCodeBeyondBmp(char32_t c) {
  using local_text_tables::TwoByteBeyondBmp;
  const TwoByteBeyondBmp* begin = local_text_tables::kGb18030TwoByteBeyondBmp;
  const TwoByteBeyondBmp* end = begin + local_text_tables::kGb18030TwoByteBeyondBmpCount;
  const TwoByteBeyondBmp* it = std::lower_bound(
      begin, end, c, [](const TwoByteBeyondBmp& e, char32_t v) { return e.codePoint < v; });
  return it != end && it->codePoint == c ? it->code
                                         : FourByteCode(kSupplementaryFirst + (c - 0x10000));
}

// The local bytes of a code point, as one big-endian number (the BMP's case inlined).
inline uint32_t LocalCode(char32_t c) {
  return c < 0x10000 ? kGb18030Encode[c] : LocalCodeBeyondBmp(c);
}

void AppendAsLocal(char32_t c, std::string& out) { AppendCode(LocalCode(c), out); }

// Calls `each(codePoint)` for every character of local text; kNone for an undecodable byte.
template <typename Each>
void ForEachLocalChar(std::string_view local, Each each) {
  const auto* p = reinterpret_cast<const unsigned char*>(local.data());
  const auto* end = p + local.size();
  while (p < end) {
    size_t length = 1;
    each(DecodeLocal(p, end, &length));
    p += length;
  }
}

// --- UTF-8 and UTF-16 ----------------------------------------------------------------------------

// The first byte at or after p that is not ASCII (end when there is none), eight bytes at a time.
const unsigned char* SkipAscii(const unsigned char* p, const unsigned char* end) {
  for (uint64_t word; end - p >= 8; p += 8) {
    std::memcpy(&word, p, 8);
    if (word & 0x8080808080808080u) break;
  }
  while (p < end && *p < 0x80) ++p;
  return p;
}

// How many bytes one "?" stands for at a malformed UTF-8 sequence: the lead's promise, cut at the
// first byte that does not continue it (at least 1).
size_t MalformedLength(const unsigned char* p, const unsigned char* end) {
  const unsigned char lead = *p;
  const size_t want = lead < 0x80                    ? 1
                      : lead >= 0xF0 && lead <= 0xF4 ? 4
                      : lead >= 0xE0                 ? 3
                      : lead >= 0xC2 && lead <= 0xDF ? 2
                                                     : 1;
  size_t n = 1;
  while (n < want && p + n < end && (p[n] & 0xC0) == 0x80) ++n;
  return n;
}

// Decodes the well-formed UTF-8 sequence at p (not ASCII); kNone when it is malformed. Sets
// `length` to the bytes it spans either way.
char32_t DecodeUtf8(const unsigned char* p, const unsigned char* end, size_t* length) {
  const unsigned char lead = *p;
  size_t n = 0;
  char32_t c = 0;
  char32_t lowest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2, c = lead & 0x1F, lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3, c = lead & 0x0F, lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4, c = lead & 0x07, lowest = 0x10000;
  }
  if (n == 0 || static_cast<size_t>(end - p) < n) {
    *length = MalformedLength(p, end);
    return kNone;
  }
  for (size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) {
      *length = MalformedLength(p, end);
      return kNone;
    }
    c = c << 6 | (p[i] & 0x3F);
  }
  *length = n;
  if (c < lowest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kNone;
  return c;
}

void AppendUtf16(char32_t c, std::u16string& out) {
  if (c >= 0x10000) {
    out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(c));
  }
}

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | c >> 6));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | c >> 12));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | c >> 18));
    out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

void AppendUtf8AsLocal(std::string_view utf8, std::string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* end = p + utf8.size();
  const auto* ascii = SkipAscii(p, end);
  const size_t asciiLength = static_cast<size_t>(ascii - p);
  if (ascii == end) {  // all ASCII: the common case
    out.append(utf8.data(), asciiLength);
    return;
  }
  // Every UTF-8 sequence gives at most as many local bytes as it has, except a two-byte one (up to
  // four): the rest is converted into room for twice its size (on the stack when it is short),
  // then appended with the ASCII before it in one go.
  char stack[512];
  std::string heap;
  const size_t room = 2 * static_cast<size_t>(end - ascii);
  if (room > sizeof stack) heap.resize(room);
  char* const buffer = room > sizeof stack ? heap.data() : stack;
  char* at = buffer;
  for (p = ascii; p < end;) {
    if (*p < 0x80) {
      *at++ = static_cast<char>(*p++);
      continue;
    }
    size_t length = 1;
    const char32_t c = DecodeUtf8(p, end, &length);
    at = c == kNone ? PutCode('?', at) : PutCode(LocalCode(c), at);
    p += length;
  }
  out.reserve(out.size() + asciiLength + static_cast<size_t>(at - buffer));
  out.append(utf8.data(), asciiLength);
  out.append(buffer, static_cast<size_t>(at - buffer));
}

void AppendLocalAsUtf8(std::string_view local, std::string& out) {
  out.reserve(out.size() + local.size() * 3 / 2);
  ForEachLocalChar(local, [&out](char32_t c) {
    if (c == kNone) c = '?';
    AppendUtf8(c, out);
  });
}

std::string Utf8ToLocal(std::string_view utf8) {
  std::string out;
  AppendUtf8AsLocal(utf8, out);
  return out;
}

std::string LocalToUtf8(std::string_view local) {
  std::string out;
  AppendLocalAsUtf8(local, out);
  return out;
}

std::string Utf8BytesToLocal(std::string_view bytes) {
  return Utf8ToLocal(bytes.substr(0, bytes.find('\0')));
}

std::string FromU8(std::u8string_view utf8) { return std::string(utf8.begin(), utf8.end()); }

std::u16string LocalToUtf16(std::string_view local) {
  std::u16string out;
  out.reserve(local.size());
  ForEachLocalChar(local, [&out](char32_t c) {
    AppendUtf16(c == kNone ? U'?' : c, out);
  });
  return out;
}

Utf16UnitWriter::Utf16UnitWriter() : encode_(kGb18030Encode) {}

char* Utf16UnitWriter::PutSurrogate(char16_t unit, char* out) {
  const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
  if (high_ != 0) {
    const char16_t high = high_;
    high_ = 0;
    if (low) return PutCode(LocalCode(0x10000 + ((high - 0xD800u) << 10) + (unit - 0xDC00u)), out);
    out = PutCode(kQuestion, out);  // the waiting high surrogate stood alone
    if (unit < 0xD800 || unit > 0xDFFF) return PutCode(encode_[unit], out);
  }
  if (!low) {
    high_ = unit;
    return out;
  }
  return PutCode(kQuestion, out);  // a low surrogate without its high one
}

char* Utf16UnitWriter::Finish(char* out) {
  if (high_ == 0) return out;
  high_ = 0;
  return PutCode(kQuestion, out);
}

namespace {

// Writes a unit that is not narrow: its four bytes, or with `next` (0 when there is none) the
// character of a surrogate pair (then *tookNext), or a lone surrogate's "?".
char* PutNotNarrow(char16_t unit, char16_t next, bool* tookNext, char* out) {
  *tookNext = false;
  if (unit < 0xD800 || unit > 0xDFFF) return PutCode(kGb18030Encode[unit], out);
  if (unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
    *tookNext = true;
    return PutCode(LocalCode(0x10000 + ((unit - 0xD800u) << 10) + (next - 0xDC00u)), out);
  }
  return PutCode(kQuestion, out);  // a lone surrogate is no character
}

}  // namespace

namespace local_text_internal {

const uint16_t* NarrowCodes() { return kGb18030Narrow; }

char* PutWideUnit(const unsigned char* bytes, size_t units, size_t* i, char* out) {
  const auto unitAt = [bytes](size_t k) { return static_cast<char16_t>(bytes[2 * k] | bytes[2 * k + 1] << 8); };
  bool tookNext = false;
  out = PutNotNarrow(unitAt(*i), *i + 1 < units ? unitAt(*i + 1) : 0, &tookNext, out);
  *i += tookNext;
  return out;
}

}  // namespace local_text_internal

std::string Utf16ToLocal(std::u16string_view utf16) {
  std::string out(utf16.size() * 4 + 1, '\0');
  char* at = out.data();
  for (size_t i = 0; i < utf16.size(); ++i) {
    if (kGb18030Narrow[utf16[i]] != kNotNarrow) {
      at = PutCode(kGb18030Narrow[utf16[i]], at);
    } else {
      bool tookNext = false;
      at = PutNotNarrow(utf16[i], i + 1 < utf16.size() ? utf16[i + 1] : 0, &tookNext, at);
      i += tookNext;
    }
  }
  out.resize(static_cast<size_t>(at - out.data()));
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size() * 3);
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = '?';  // a lone surrogate is no character
    }
    AppendUtf8(c, out);
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* end = p + utf8.size();
  while (p < end) {
    if (*p < 0x80) {
      out.push_back(*p++);
      continue;
    }
    size_t length = 1;
    char32_t c = DecodeUtf8(p, end, &length);
    p += length;
    AppendUtf16(c == kNone ? U'?' : c, out);
  }
  return out;
}

void AppendCodePointAsLocal(char32_t c, std::string& out) {
  AppendAsLocal(c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? U'?' : c, out);
}

std::string LocalToCp936(std::string_view local) {
  std::string out;
  out.reserve(local.size());
  ForEachLocalChar(local, [&](char32_t c) {
    AppendCode(c == kNone || c >= 0x10000 ? kQuestion : kCp936Encode[c], out);
  });
  return out;
}

std::string Cp936ToLocal(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    if (*p < 0x80) {
      out.push_back(static_cast<char>(*p++));
      continue;
    }
    if (*p == 0x80) {  // the euro sign, the code page's one single byte above ASCII
      AppendAsLocal(0x20AC, out);
      ++p;
      continue;
    }
    // A two-byte code belongs to the code page when its character maps back onto it; those
    // characters have the same bytes in local text.
    const char32_t c = IsLead(*p) && end - p >= 2 && IsTwoByteTrail(p[1])
                           ? kGb18030DecodeTwo[TwoByteIndex(p[0], p[1])]
                           : kNone;
    if (c < 0x10000 && kCp936Encode[c] == (p[0] << 8 | p[1])) {
      out.append(reinterpret_cast<const char*>(p), 2);
      p += 2;
    } else {
      out.push_back('?');
      ++p;
    }
  }
  return out;
}

namespace {

// The bytes a decoded character takes in code page 936 (kNone: an undecodable byte, one "?").
size_t Cp936Width(char32_t c) {
  return c == kNone || c >= 0x10000 || kCp936Encode[c] < 0x100 ? 1 : 2;
}

}  // namespace

size_t Cp936Length(std::string_view local) {
  size_t length = 0;
  ForEachLocalChar(local, [&](char32_t c) { length += Cp936Width(c); });
  return length;
}

size_t Cp936Prefix(std::string_view local, size_t cp936Bytes) {
  const auto* begin = reinterpret_cast<const unsigned char*>(local.data());
  const auto* end = begin + local.size();
  size_t used = 0;
  for (const auto* p = begin; p < end;) {
    size_t length = 1;
    const char32_t c = DecodeLocal(p, end, &length);
    used += Cp936Width(c);
    if (used > cp936Bytes) return static_cast<size_t>(p - begin);
    p += length;
  }
  return local.size();
}

size_t LocalCharStart(std::string_view text, size_t at, size_t from) {
  if (at >= text.size()) return text.size();
  for (size_t s = at; s > from; --s) {
    const auto b = static_cast<unsigned char>(text[s - 1]);
    if (b < 0x40 && !IsDigit(b)) {
      from = s;
      break;
    }
  }
  while (from < at) {
    const size_t length = LocalCharLength(text, from);
    if (from + length > at) break;
    from += length;
  }
  return from;
}

size_t LocalCharLength(std::string_view text, size_t at) {
  if (at >= text.size()) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + at;
  const size_t left = text.size() - at;
  if (!IsLead(p[0]) || left < 2) return 1;
  if (left >= 4 && IsDigit(p[1]) && IsLead(p[2]) && IsDigit(p[3])) return 4;
  return 2;
}

}  // namespace qunbot
