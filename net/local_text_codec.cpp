// The codec's tables and loops. See local_text_codec.h for the contract.
//
// GB18030 in brief: bytes 0x00-0x7F are ASCII; a lead byte 0x81-0xFE starts either a two-byte
// code (second byte 0x40-0x7E or 0x80-0xFE, 126 x 190 codes, all in the BMP) or a four-byte code
// (second and fourth byte 0x30-0x39, third 0x81-0xFE). Four-byte codes are numbered linearly;
// numbers below 39,420 hold the rest of the BMP, numbers from 189,000 on are U+10000 onwards in
// order. The two-byte codes and the BMP's four-byte codes come from iconv through the tables;
// the planes beyond the BMP are computed, except for the few characters there that the C
// library gives two-byte codes (U+20087 is FE 51, for example).
#include "net/local_text_codec.h"

#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace qunbot {
namespace {

constexpr char32_t kNone = 0x110000;  // "no character": beyond every code point
constexpr uint32_t kQuestion = '?';
constexpr size_t kTwoByteCodes = 126 * 190;
constexpr uint32_t kBmpFourByteCodes = 39420;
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

// One conversion of `in` alone; the number of bytes written to `out`, or -1 when iconv refuses.
int ConvertOne(iconv_t cd, const unsigned char* in, size_t length, unsigned char* out,
               size_t room) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* src = reinterpret_cast<char*>(const_cast<unsigned char*>(in));
  char* dst = reinterpret_cast<char*>(out);
  size_t srcLeft = length;
  size_t dstLeft = room;
  if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) || srcLeft != 0)
    return -1;
  if (iconv(cd, nullptr, nullptr, &dst, &dstLeft) == static_cast<size_t>(-1)) return -1;
  return static_cast<int>(room - dstLeft);
}

void PutUtf32(char32_t c, unsigned char* out) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(c >> (8 * i));
}
char32_t GetUtf32(const unsigned char* in) {
  return in[0] | in[1] << 8 | in[2] << 16 | static_cast<char32_t>(in[3]) << 24;
}

// Bytes as one big-endian number: 1, 2 or 4 bytes.
uint32_t PackBytes(const unsigned char* bytes, int n) {
  uint32_t code = 0;
  for (int i = 0; i < n; ++i) code = code << 8 | bytes[i];
  return code;
}

using local_text_internal::kNotNarrow;  // in Gb18030Tables::narrow: four bytes, or a surrogate

struct Gb18030Tables {
  uint32_t encode[0x10000];                // BMP code point -> bytes as a big-endian number
  // The same for the code points of one or two bytes; kNotNarrow for the others and the
  // surrogates, so that the common case of a conversion from UTF-16 costs one small lookup.
  uint16_t narrow[0x10000];
  char32_t decodeTwo[kTwoByteCodes];       // two-byte code -> code point, kNone when none
  char32_t decodeFour[kBmpFourByteCodes];  // four-byte number -> code point, kNone when none
  // Code points beyond the BMP with a two-byte code, ascending, with that code.
  std::vector<std::pair<char32_t, uint32_t>> twoByteBeyondBmp;

  Gb18030Tables() {
    for (uint32_t c = 0; c < 0x10000; ++c) encode[c] = c < 0x80 ? c : kQuestion;
    std::fill(std::begin(decodeTwo), std::end(decodeTwo), kNone);
    std::fill(std::begin(decodeFour), std::end(decodeFour), kNone);
    iconv_t from = iconv_open("UTF-32LE", "GB18030");
    iconv_t to = iconv_open("GB18030", "UTF-32LE");
    if (from != reinterpret_cast<iconv_t>(-1) && to != reinterpret_cast<iconv_t>(-1)) {
      Fill(from, to);
    }
    if (from != reinterpret_cast<iconv_t>(-1)) iconv_close(from);
    if (to != reinterpret_cast<iconv_t>(-1)) iconv_close(to);
    for (uint32_t c = 0; c < 0x10000; ++c) {
      const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
      narrow[c] = encode[c] < 0x10000 && !surrogate ? static_cast<uint16_t>(encode[c]) : kNotNarrow;
    }
  }

  void Fill(iconv_t from, iconv_t to) {
    unsigned char in[4], out[8];
    auto encodeOne = [&](char32_t c) -> uint32_t {
      PutUtf32(c, in);
      const int n = ConvertOne(to, in, 4, out, sizeof out);
      return n == 1 || n == 2 || n == 4 ? PackBytes(out, n) : kQuestion;
    };
    auto decodeOne = [&](size_t length) -> char32_t {
      return ConvertOne(from, in, length, out, sizeof out) == 4 ? GetUtf32(out) : kNone;
    };
    for (char32_t c = 0x80; c < 0x10000; ++c) encode[c] = encodeOne(c);
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
      for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
        if (trail == 0x7F) continue;
        in[0] = static_cast<unsigned char>(lead);
        in[1] = static_cast<unsigned char>(trail);
        const char32_t c = decodeOne(2);
        decodeTwo[TwoByteIndex(in[0], in[1])] = c;
        if (c >= 0x10000 && c != kNone) twoByteBeyondBmp.emplace_back(c, encodeOne(c));
      }
    }
    std::sort(twoByteBeyondBmp.begin(), twoByteBeyondBmp.end());
    for (uint32_t number = 0; number < kBmpFourByteCodes; ++number) {
      const uint32_t code = FourByteCode(number);
      for (int i = 0; i < 4; ++i) in[i] = static_cast<unsigned char>(code >> (24 - 8 * i));
      decodeFour[number] = decodeOne(4);
    }
  }
};

const Gb18030Tables& Gb18030() {
  static const auto* tables = new Gb18030Tables();  // lives for the whole process
  return *tables;
}

// Code page 936 bytes of each BMP code point: a single byte below 0x100, else lead << 8 | trail;
// "?" for a code point the code page lacks.
struct Cp936Table {
  uint16_t encode[0x10000];

  Cp936Table() {
    for (uint32_t c = 0; c < 0x10000; ++c)
      encode[c] = static_cast<uint16_t>(c < 0x80 ? c : kQuestion);
    iconv_t to = iconv_open("CP936", "UTF-32LE");
    if (to == reinterpret_cast<iconv_t>(-1)) return;
    unsigned char in[4], out[8];
    for (char32_t c = 0x80; c < 0x10000; ++c) {
      PutUtf32(c, in);
      const int n = ConvertOne(to, in, 4, out, sizeof out);
      if (n == 1 || n == 2) encode[c] = static_cast<uint16_t>(PackBytes(out, n));
    }
    iconv_close(to);
  }
};

const Cp936Table& Cp936() {
  static const auto* table = new Cp936Table();  // lives for the whole process
  return *table;
}

// --- Local text: one character at a time ---------------------------------------------------------

// Decodes the character at p (before end): its code point and its length in bytes; code point
// kNone and length 1 when the byte there starts no character.
char32_t DecodeLocal(const unsigned char* p, const unsigned char* end, size_t* length) {
  *length = 1;
  if (*p < 0x80) return *p;
  if (!IsLead(*p) || end - p < 2) return kNone;
  if (IsTwoByteTrail(p[1])) {
    const char32_t c = Gb18030().decodeTwo[TwoByteIndex(p[0], p[1])];
    if (c != kNone) *length = 2;
    return c;
  }
  if (!IsDigit(p[1]) || end - p < 4 || !IsLead(p[2]) || !IsDigit(p[3])) return kNone;
  const uint32_t number = FourByteNumber(p);
  char32_t c = kNone;
  if (number < kBmpFourByteCodes) {
    c = Gb18030().decodeFour[number];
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

// The local bytes of a code point, as one big-endian number.
uint32_t LocalCode(const Gb18030Tables& tables, char32_t c) {
  if (c < 0x10000) return tables.encode[c];
  const auto& twoByte = tables.twoByteBeyondBmp;
  const auto it = std::lower_bound(twoByte.begin(), twoByte.end(), std::make_pair(c, uint32_t{0}));
  return it != twoByte.end() && it->first == c ? it->second
                                               : FourByteCode(kSupplementaryFirst + (c - 0x10000));
}

void AppendAsLocal(char32_t c, std::string& out) { AppendCode(LocalCode(Gb18030(), c), out); }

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
  const Gb18030Tables& tables = Gb18030();
  for (p = ascii; p < end;) {
    if (*p < 0x80) {
      *at++ = static_cast<char>(*p++);
      continue;
    }
    size_t length = 1;
    const char32_t c = DecodeUtf8(p, end, &length);
    at = c == kNone ? PutCode('?', at) : PutCode(LocalCode(tables, c), at);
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

Utf16UnitWriter::Utf16UnitWriter() : encode_(Gb18030().encode) {}

char* Utf16UnitWriter::PutSurrogate(char16_t unit, char* out) {
  const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
  if (high_ != 0) {
    const char16_t high = high_;
    high_ = 0;
    if (low) return PutCode(LocalCode(Gb18030(), 0x10000 + ((high - 0xD800u) << 10) + (unit - 0xDC00u)), out);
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
char* PutNotNarrow(const Gb18030Tables& tables, char16_t unit, char16_t next, bool* tookNext, char* out) {
  *tookNext = false;
  if (unit < 0xD800 || unit > 0xDFFF) return PutCode(tables.encode[unit], out);
  if (unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
    *tookNext = true;
    return PutCode(LocalCode(tables, 0x10000 + ((unit - 0xD800u) << 10) + (next - 0xDC00u)), out);
  }
  return PutCode(kQuestion, out);  // a lone surrogate is no character
}

}  // namespace

namespace local_text_internal {

const uint16_t* NarrowCodes() { return Gb18030().narrow; }

char* PutWideUnit(const unsigned char* bytes, size_t units, size_t* i, char* out) {
  const auto unitAt = [bytes](size_t k) { return static_cast<char16_t>(bytes[2 * k] | bytes[2 * k + 1] << 8); };
  bool tookNext = false;
  out = PutNotNarrow(Gb18030(), unitAt(*i), *i + 1 < units ? unitAt(*i + 1) : 0, &tookNext, out);
  *i += tookNext;
  return out;
}

}  // namespace local_text_internal

std::string Utf16ToLocal(std::u16string_view utf16) {
  std::string out(utf16.size() * 4 + 1, '\0');
  const Gb18030Tables& tables = Gb18030();
  char* at = out.data();
  for (size_t i = 0; i < utf16.size(); ++i) {
    if (tables.narrow[utf16[i]] != kNotNarrow) {
      at = PutCode(tables.narrow[utf16[i]], at);
    } else {
      bool tookNext = false;
      at = PutNotNarrow(tables, utf16[i], i + 1 < utf16.size() ? utf16[i + 1] : 0, &tookNext, at);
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
  const Cp936Table& cp936 = Cp936();
  ForEachLocalChar(local, [&](char32_t c) {
    AppendCode(c == kNone || c >= 0x10000 ? kQuestion : cp936.encode[c], out);
  });
  return out;
}

std::string Cp936ToLocal(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const Cp936Table& cp936 = Cp936();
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
                           ? Gb18030().decodeTwo[TwoByteIndex(p[0], p[1])]
                           : kNone;
    if (c < 0x10000 && cp936.encode[c] == (p[0] << 8 | p[1])) {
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
size_t Cp936Width(const Cp936Table& cp936, char32_t c) {
  return c == kNone || c >= 0x10000 || cp936.encode[c] < 0x100 ? 1 : 2;
}

}  // namespace

size_t Cp936Length(std::string_view local) {
  const Cp936Table& cp936 = Cp936();
  size_t length = 0;
  ForEachLocalChar(local, [&](char32_t c) { length += Cp936Width(cp936, c); });
  return length;
}

size_t Cp936Prefix(std::string_view local, size_t cp936Bytes) {
  const Cp936Table& cp936 = Cp936();
  const auto* begin = reinterpret_cast<const unsigned char*>(local.data());
  const auto* end = begin + local.size();
  size_t used = 0;
  for (const auto* p = begin; p < end;) {
    size_t length = 1;
    const char32_t c = DecodeLocal(p, end, &length);
    used += Cp936Width(cp936, c);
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
