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
  text->clear();
  ForEachStoredUnit(bytes, [text](char16_t unit) {
    text->push_back(unit);
    return true;
  });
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

namespace {

// Writes the code page 936 bytes of a stored text at `at` (room for two bytes per stored byte)
// and returns their end.
char* PutGbk(ByteSpan bytes, const Cp936Table& table, char* at) {
  const uint8_t* p = bytes.data;
  if (bytes.size < 2 || p[0] != 0xFF || p[1] != 0xFE) {  // plain UCS-2, the common form: a tight loop
    for (const uint8_t* end = p + bytes.size; p + 1 < end; p += 2) {
      at = table.Put(static_cast<char16_t>(p[0] | p[1] << 8), at);
    }
    return at;
  }
  ForEachStoredUnit(bytes, [&](char16_t unit) {
    at = table.Put(unit, at);
    return true;
  });
  return at;
}

}  // namespace

void JetTextAsGbk(ByteSpan bytes, std::string* out) {
  const Cp936Table& table = Cp936Table::Get();
  // Written on the stack (a Text value holds at most 510 bytes), then copied into the string,
  // whose buffer is reused; a longer value (a memo) goes through a buffer of its own.
  char small[1024];
  if (2 * bytes.size <= sizeof small) {
    out->assign(small, static_cast<size_t>(PutGbk(bytes, table, small) - small));
    return;
  }
  std::string large(2 * bytes.size, '\0');
  large.resize(static_cast<size_t>(PutGbk(bytes, table, large.data()) - large.data()));
  *out = std::move(large);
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
