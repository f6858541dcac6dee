// Text as Jet 4 stores it (UCS-2, optionally with its "Unicode compression"), and stored text
// as local text through the program's one codec (net/local_text_codec.h).
//
// Pure functions; any thread. Decoding never fails: a dangling odd byte is dropped; a lone
// surrogate becomes "?" in local text. See docs/jet4-format.md, "Text values".
#ifndef QUNBOT_STORAGE_JET_TEXT_CODEC_H_
#define QUNBOT_STORAGE_JET_TEXT_CODEC_H_

#include <string>

#include "net/local_text_codec.h"
#include "storage/jet/bytes.h"

namespace qunbot::jet {

// A stored text value: FF FE + compressed runs, or plain UCS-2 little-endian.
std::u16string DecodeJetText(ByteSpan bytes);
// The same into `out` (replaced), reusing its buffer.
void DecodeJetText(ByteSpan bytes, std::u16string* out);
// Stores `text` compressed when `compressible` and every unit is 0x01..0xFF, else as UCS-2 (behind
// the compressed form's marker and a switch to two bytes a unit when it begins with U+FEFF, which
// plain UCS-2 cannot tell from the marker).
std::string EncodeJetText(const std::u16string& text, bool compressible);
// Whether the stored form of `text` reads back as `text`. Not so for a text that begins with
// U+FEFF and holds a unit U+xx00: its plain form reads as the compressed one, and the compressed
// form has no way to write such a unit (a zero byte there switches modes).
bool StoredTextReadsBack(const std::u16string& text);
// Plain UCS-2 little-endian (names in table definitions).
std::u16string DecodeUcs2(ByteSpan bytes);
std::string EncodeUcs2(const std::u16string& text);

// Calls `unit(c)` for each UTF-16 unit of a stored text value (either form above), in order,
// until it returns false; false when it was stopped.
template <typename UnitVisitor>
bool ForEachStoredUnit(ByteSpan bytes, UnitVisitor&& unit) {
  const uint8_t* p = bytes.data;
  const uint8_t* end = p + bytes.size;
  if (bytes.size < 2 || p[0] != 0xFF || p[1] != 0xFE) {
    for (; p + 1 < end; p += 2) {
      if (!unit(static_cast<char16_t>(p[0] | p[1] << 8))) return false;
    }
    return true;
  }
  // Compressed: one byte per character; a 0x00 byte switches between one and two bytes per
  // character.
  bool compressed = true;
  for (p += 2; p < end;) {
    if (*p == 0) {
      compressed = !compressed;
      ++p;
    } else if (compressed) {
      if (!unit(static_cast<char16_t>(*p++))) return false;
    } else {
      if (p + 1 >= end) break;
      if (!unit(static_cast<char16_t>(p[0] | p[1] << 8))) return false;
      p += 2;
    }
  }
  return true;
}

// Writes the local text of a stored text value (either form above) at `out`, which has room for
// four bytes per stored byte and one more (a compressed unit, a byte, too: some Latin letters take
// four bytes in local text); returns the end of what it wrote. Without making the UTF-16 text
// first: the same text as Utf16ToLocal(DecodeJetText()).
char* PutJetTextAsLocal(ByteSpan bytes, char* out);
// Appends a stored text value (either form) to `out` as UTF-8, without making the UTF-16 text
// first: the same text as Utf16ToUtf8(DecodeJetText()).
void AppendJetTextAsUtf8(ByteSpan bytes, std::string* out);

// The engine names tables and columns in its messages and its tool in UTF-8.
using qunbot::Utf16ToUtf8;
using qunbot::Utf8ToUtf16;

}  // namespace qunbot::jet

#endif  // QUNBOT_STORAGE_JET_TEXT_CODEC_H_
