#include "storage/jet/text_codec.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "storage/jet/cp936_table.h"

namespace qunbot::jet {
namespace {

// One iconv descriptor per direction and thread, opened on first use and kept: opening one
// costs far more than a short conversion.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// Converts with iconv, writing `replacement` for each input unit of `unitSize` bytes that the
// target lacks or that is malformed, and skipping it.
std::string Convert(const Converter& converter, const std::string& in, size_t unitSize,
                    const std::string& replacement) {
  if (!converter.ok()) return {};
  iconv_t cd = converter.get();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // reset the shift state
  std::string out;
  out.reserve(in.size() * 2);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char buffer[1024];
  while (srcLeft > 0) {
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buffer, dst - buffer);
    if (r != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL: replace one unit and go on.
    out += replacement;
    size_t skip = std::min(unitSize, srcLeft);
    src += skip;
    srcLeft -= skip;
  }
  return out;
}

std::string ToBytes(const std::u16string& text) { return EncodeUcs2(text); }

}  // namespace

std::u16string DecodeUcs2(ByteSpan bytes) {
  std::u16string out;
  out.reserve(bytes.size / 2);
  for (size_t i = 0; i + 1 < bytes.size; i += 2) {
    out.push_back(static_cast<char16_t>(bytes.data[i] | bytes.data[i + 1] << 8));
  }
  return out;
}

std::string EncodeUcs2(const std::u16string& text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char16_t c : text) Add16(out, c);
  return out;
}

std::u16string DecodeJetText(ByteSpan bytes) {
  std::u16string out;
  DecodeJetText(bytes, &out);
  return out;
}

void DecodeJetText(ByteSpan bytes, std::u16string* text) {
  std::u16string& out = *text;
  out.clear();
  if (bytes.size < 2 || bytes.data[0] != 0xFF || bytes.data[1] != 0xFE) {
    for (size_t i = 0; i + 1 < bytes.size; i += 2) {
      out.push_back(static_cast<char16_t>(bytes.data[i] | bytes.data[i + 1] << 8));
    }
    return;
  }
  // Compressed: one byte per character; a 0x00 byte switches between one and two bytes per
  // character.
  bool compressed = true;
  size_t i = 2;
  while (i < bytes.size) {
    if (bytes.data[i] == 0) {
      compressed = !compressed;
      ++i;
    } else if (compressed) {
      out.push_back(bytes.data[i++]);
    } else {
      if (i + 1 >= bytes.size) break;
      out.push_back(static_cast<char16_t>(bytes.data[i] | bytes.data[i + 1] << 8));
      i += 2;
    }
  }
}

std::string EncodeJetText(const std::u16string& text, bool compressible) {
  bool fits = compressible;
  for (char16_t c : text) {
    if (c == 0 || c > 0xFF) fits = false;
  }
  if (!fits) return EncodeUcs2(text);
  std::string out = "\xFF\xFE";
  for (char16_t c : text) out.push_back(static_cast<char>(c));
  return out;
}

std::string Utf16ToGbk(const std::u16string& text) {
  const Cp936Table& table = Cp936Table::Get();
  std::string out;
  out.reserve(text.size() * 2);
  for (char16_t c : text) table.Append(c, &out);
  return out;
}

void AppendJetTextAsGbk(ByteSpan bytes, std::string* out) {
  const Cp936Table& table = Cp936Table::Get();
  const uint8_t* p = bytes.data;
  const uint8_t* end = p + bytes.size;
  // At most two bytes per stored byte (compressed) or per unit (plain), written into a buffer
  // kept per thread and then appended whole.
  thread_local std::string buffer;
  if (buffer.size() < 2 * bytes.size) buffer.resize(2 * bytes.size);
  char* at = buffer.data();
  if (bytes.size < 2 || p[0] != 0xFF || p[1] != 0xFE) {
    for (; p + 1 < end; p += 2) at = table.Put(static_cast<char16_t>(p[0] | p[1] << 8), at);
  } else {
    // Compressed: see DecodeJetText.
    bool compressed = true;
    for (p += 2; p < end;) {
      if (*p == 0) {
        compressed = !compressed;
        ++p;
      } else if (compressed) {
        at = table.Put(*p++, at);
      } else {
        if (p + 1 >= end) break;
        at = table.Put(static_cast<char16_t>(p[0] | p[1] << 8), at);
        p += 2;
      }
    }
  }
  out->append(buffer.data(), static_cast<size_t>(at - buffer.data()));
}

std::u16string GbkToUtf16(const std::string& text) {
  thread_local const Converter converter("UTF-16LE", "CP936");
  std::string wide = Convert(converter, text, 1, std::string("?\0", 2));
  return DecodeUcs2(SpanOf(wide));
}

std::string Utf16ToUtf8(const std::u16string& text) {
  thread_local const Converter converter("UTF-8", "UTF-16LE");
  return Convert(converter, ToBytes(text), 2, "?");
}

std::u16string Utf8ToUtf16(const std::string& text) {
  thread_local const Converter converter("UTF-16LE", "UTF-8");
  std::string wide = Convert(converter, text, 1, std::string("?\0", 2));
  return DecodeUcs2(SpanOf(wide));
}

}  // namespace qunbot::jet
