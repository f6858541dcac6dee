// Makes the text codec's tables (net/local_text_tables.h) at build time: asks this machine's
// iconv ("GB18030" and "CP936" against "UTF-32LE") about every BMP code point, every two-byte
// code and every four-byte code of the BMP, and writes the answers as a C++ source of constant
// arrays.
//   codec_tables_gen OUTPUT.cpp
// Writes OUTPUT.cpp.tmp, then renames it onto OUTPUT.cpp, so that a failed run leaves no half
// file behind. Exits non-zero (and writes nothing) when iconv lacks either converter: a codec
// without its tables would turn every non-ASCII character into "?".
// A plain host program: the C library only, built without the project's character set flags.
#include <iconv.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "net/local_text_codec.h"
#include "net/local_text_tables.h"

namespace {

using qunbot::local_text_internal::kNotNarrow;
using qunbot::local_text_tables::kBmpFourByteCodes;
using qunbot::local_text_tables::kNone;
using qunbot::local_text_tables::kTwoByteCodes;

constexpr uint32_t kQuestion = '?';

size_t TwoByteIndex(unsigned char lead, unsigned char trail) {
  return (lead - 0x81u) * 190u + (trail - 0x40u) - (trail > 0x7F ? 1u : 0u);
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

// An iconv descriptor closed at scope end; `ok()` false when iconv lacks the conversion.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

struct Tables {
  std::vector<uint32_t> encode = std::vector<uint32_t>(0x10000);
  std::vector<uint16_t> narrow = std::vector<uint16_t>(0x10000);
  std::vector<char32_t> decodeTwo = std::vector<char32_t>(kTwoByteCodes, kNone);
  std::vector<char32_t> decodeFour = std::vector<char32_t>(kBmpFourByteCodes, kNone);
  std::vector<std::pair<char32_t, uint32_t>> twoByteBeyondBmp;
  std::vector<uint16_t> cp936 = std::vector<uint16_t>(0x10000);
};

void FillGb18030(iconv_t from, iconv_t to, Tables& t) {
  unsigned char in[4], out[8];
  auto encodeOne = [&](char32_t c) -> uint32_t {
    PutUtf32(c, in);
    const int n = ConvertOne(to, in, 4, out, sizeof out);
    return n == 1 || n == 2 || n == 4 ? PackBytes(out, n) : kQuestion;
  };
  auto decodeOne = [&](size_t length) -> char32_t {
    return ConvertOne(from, in, length, out, sizeof out) == 4 ? GetUtf32(out) : kNone;
  };
  for (char32_t c = 0; c < 0x10000; ++c) t.encode[c] = c < 0x80 ? c : encodeOne(c);
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      in[0] = static_cast<unsigned char>(lead);
      in[1] = static_cast<unsigned char>(trail);
      const char32_t c = decodeOne(2);
      t.decodeTwo[TwoByteIndex(in[0], in[1])] = c;
      if (c >= 0x10000 && c != kNone) t.twoByteBeyondBmp.emplace_back(c, encodeOne(c));
    }
  }
  std::sort(t.twoByteBeyondBmp.begin(), t.twoByteBeyondBmp.end());
  for (uint32_t number = 0; number < kBmpFourByteCodes; ++number) {
    const uint32_t code = FourByteCode(number);
    for (int i = 0; i < 4; ++i) in[i] = static_cast<unsigned char>(code >> (24 - 8 * i));
    t.decodeFour[number] = decodeOne(4);
  }
  for (uint32_t c = 0; c < 0x10000; ++c) {
    const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
    t.narrow[c] =
        t.encode[c] < 0x10000 && !surrogate ? static_cast<uint16_t>(t.encode[c]) : kNotNarrow;
  }
}

void FillCp936(iconv_t to, Tables& t) {
  unsigned char in[4], out[8];
  for (char32_t c = 0; c < 0x10000; ++c) {
    t.cp936[c] = static_cast<uint16_t>(c < 0x80 ? c : kQuestion);
    if (c < 0x80) continue;
    PutUtf32(c, in);
    const int n = ConvertOne(to, in, 4, out, sizeof out);
    if (n == 1 || n == 2) t.cp936[c] = static_cast<uint16_t>(PackBytes(out, n));
  }
}

// Writes `values` as the body of a constant array definition, in hex, 16 to a line (short lines
// and no suffixes keep the file quick to compile).
template <typename T>
void WriteArray(std::FILE* f, const char* declaration, const std::vector<T>& values) {
  std::fprintf(f, "\nconstinit const %s = {", declaration);
  for (size_t i = 0; i < values.size(); ++i) {
    std::fprintf(f, "%s0x%" PRIX32 ",", i % 16 == 0 ? "\n" : "", static_cast<uint32_t>(values[i]));
  }
  std::fprintf(f, "\n};\n");
}

bool WriteSource(std::FILE* f, const Tables& t) {
  std::fprintf(f,
               "// Made at build time by net/codec_tables_gen.cpp from this machine's iconv: do "
               "not edit.\n"
               "#include \"net/local_text_tables.h\"\n\n"
               "namespace qunbot::local_text_tables {\n");
  WriteArray(f, "uint32_t kGb18030Encode[0x10000]", t.encode);
  WriteArray(f, "uint16_t kGb18030Narrow[0x10000]", t.narrow);
  WriteArray(f, "char32_t kGb18030DecodeTwo[kTwoByteCodes]", t.decodeTwo);
  WriteArray(f, "char32_t kGb18030DecodeFour[kBmpFourByteCodes]", t.decodeFour);
  std::fprintf(f, "\nconstinit const TwoByteBeyondBmp kGb18030TwoByteBeyondBmp[] = {");
  for (const auto& [codePoint, code] : t.twoByteBeyondBmp) {
    std::fprintf(f, "\n{0x%" PRIX32 ", 0x%" PRIX32 "},", static_cast<uint32_t>(codePoint), code);
  }
  if (t.twoByteBeyondBmp.empty()) std::fprintf(f, "\n{kNone, 0},");  // no empty arrays in C++
  std::fprintf(f, "\n};\nconstinit const size_t kGb18030TwoByteBeyondBmpCount = %zu;\n",
               t.twoByteBeyondBmp.size());
  WriteArray(f, "uint16_t kCp936Encode[0x10000]", t.cp936);
  std::fprintf(f, "\n}  // namespace qunbot::local_text_tables\n");
  return std::ferror(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: codec_tables_gen OUTPUT.cpp\n");
    return 2;
  }
  const Converter fromGb18030("UTF-32LE", "GB18030");
  const Converter toGb18030("GB18030", "UTF-32LE");
  const Converter toCp936("CP936", "UTF-32LE");
  if (!fromGb18030.ok() || !toGb18030.ok() || !toCp936.ok()) {
    std::fprintf(stderr, "codec_tables_gen: iconv cannot convert between GB18030, CP936 and UTF-32LE\n");
    return 1;
  }
  Tables tables;
  FillGb18030(fromGb18030.get(), toGb18030.get(), tables);
  FillCp936(toCp936.get(), tables);

  const std::string output = argv[1];
  const std::string temporary = output + ".tmp";
  std::FILE* f = std::fopen(temporary.c_str(), "w");
  if (f == nullptr) {
    std::perror(temporary.c_str());
    return 1;
  }
  const bool written = WriteSource(f, tables);
  if (std::fclose(f) != 0 || !written || std::rename(temporary.c_str(), output.c_str()) != 0) {
    std::perror(output.c_str());
    std::remove(temporary.c_str());
    return 1;
  }
  return 0;
}
