// Conversions between code page 936 (GBK), UTF-8 and UTF-16.
//
// glibc iconv does the code page work. A character the target lacks, or an input sequence that
// cannot be decoded, becomes one "?" and the conversion resumes after that sequence, so bad input
// never stops or loops. Each thread keeps its own pair of converters.
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "net/text_helpers.h"

namespace qunbot {
namespace {

class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (Ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts `in`; on an undecodable or unmappable input sequence writes "?" and skips
  // `skip(rest)` bytes (at least one).
  template <typename Skip>
  std::string Run(std::string_view in, Skip skip) {
    std::string out;
    if (!Ok() || in.empty()) return out;
    out.reserve(in.size() * 3 / 2 + 16);
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buffer[4096];
    while (srcLeft > 0) {
      char* dst = buffer;
      size_t dstLeft = sizeof buffer;
      size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      out.append(buffer, dst - buffer);
      if (rc != static_cast<size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (a sequence cut off at the end): one "?" for the sequence.
      size_t n = skip(std::string_view(src, srcLeft));
      n = std::clamp<size_t>(n, 1, srcLeft);
      out.push_back('?');
      src += n;
      srcLeft -= n;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

 private:
  iconv_t cd_;
};

// Length of the UTF-8 sequence at the start of `s` as far as it is well formed (at least 1).
size_t Utf8SequenceLength(std::string_view s) {
  auto lead = static_cast<unsigned char>(s[0]);
  size_t want = lead < 0x80 ? 1 : lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3
                : lead >= 0xC2 && lead <= 0xDF ? 2 : 1;
  size_t n = 1;
  while (n < want && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) ++n;
  return n;
}

size_t OneByte(std::string_view) { return 1; }

Converter& ToLocal() {
  thread_local Converter c("CP936", "UTF-8");
  return c;
}
Converter& FromLocal() {
  thread_local Converter c("UTF-8", "CP936");
  return c;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

std::string Utf8ToLocal(std::string_view utf8) { return ToLocal().Run(utf8, Utf8SequenceLength); }

std::string LocalToUtf8(std::string_view local) { return FromLocal().Run(local, OneByte); }

std::string Utf8BytesToLocal(std::string_view bytes) {
  std::string local = Utf8ToLocal(bytes);
  if (auto zero = local.find('\0'); zero != std::string::npos) local.resize(zero);
  return local;
}

std::string FromU8(std::u8string_view utf8) { return std::string(utf8.begin(), utf8.end()); }

std::u16string LocalToUtf16(std::string_view local) {
  std::string utf8 = LocalToUtf8(local);  // always well formed
  std::u16string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    auto b = static_cast<unsigned char>(utf8[i]);
    size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (i + n > utf8.size()) break;
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    i += n;
  }
  return out;
}

std::string Utf16ToLocal(std::u16string_view utf16) {
  std::string utf8;
  utf8.reserve(utf16.size() * 3);
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = '?';  // a lone surrogate is no character
    }
    AppendUtf8(utf8, c);
  }
  return Utf8ToLocal(utf8);
}

}  // namespace qunbot
