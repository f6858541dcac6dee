#include "storage/jet/text_codec.h"

namespace qunbot::jet {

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

namespace {

// Writes the local text of a stored text value at `at` (room for four bytes per stored byte, and
// one more) and returns its end.
char* PutLocal(ByteSpan bytes, char* at) {
  const uint8_t* p = bytes.data;
  if (bytes.size < 2 || p[0] != 0xFF || p[1] != 0xFE) {  // plain UCS-2, the common form: a tight loop
    return PutUtf16LeAsLocal(p, bytes.size / 2, at);
  }
  Utf16UnitWriter writer;
  ForEachStoredUnit(bytes, [&](char16_t unit) {
    at = writer.Put(unit, at);
    return true;
  });
  return writer.Finish(at);
}

}  // namespace

void JetTextAsLocal(ByteSpan bytes, std::string* out) {
  // Written on the stack (a Text value holds at most 510 bytes), then copied into the string,
  // whose buffer is reused; a longer value (a memo) goes through a buffer of its own. A stored
  // unit gives at most four local bytes (a compressed one, a byte, too: some Latin letters take
  // four bytes in local text).
  char small[2048 + 8];
  if (4 * bytes.size + 1 <= sizeof small) {
    out->assign(small, static_cast<size_t>(PutLocal(bytes, small) - small));
    return;
  }
  std::string large(4 * bytes.size + 1, '\0');
  large.resize(static_cast<size_t>(PutLocal(bytes, large.data()) - large.data()));
  *out = std::move(large);
}

}  // namespace qunbot::jet
