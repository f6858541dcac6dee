/*
 * Converts between Jet 4 stored text and UTF-16, local text and UTF-8. The decoders walk the
 * stored units through ForEachStoredUnit, so the plain and compressed forms are told apart in one
 * place. The encoder picks the compressed form only when every unit fits one nonzero byte.
 */
#include "storage/jet/text_codec.h"

namespace qunbot::jet {

std::u16string DecodeUcs2(ByteSpan bytes) {
  std::u16string out;
  out.reserve(bytes.size / 2);
  // i + 1 < size drops a trailing odd byte.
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

bool StoredTextReadsBack(const std::u16string& text) {
  // A text that does not start with U+FEFF is stored either plainly or compressed with no marker
  // clash, so it always reads back.
  if (text.empty() || text[0] != 0xFEFF) return true;
  for (char16_t unit : text) {
    // A unit with a zero low byte is stored with a 0x00 byte first, which the reader takes as a
    // mode switch; for example, U+0100 is stored as 00 01.
    if ((unit & 0xFF) == 0) return false;
  }
  return true;
}

std::string EncodeJetText(const std::u16string& text, bool compressible) {
  bool fits = compressible;
  for (char16_t c : text) {
    // Zero is excluded because a 0x00 byte toggles modes in the compressed form; a unit above 0xFF
    // needs two bytes.
    if (c == 0 || c > 0xFF) fits = false;
  }
  // Plain UCS-2 that begins with U+FEFF would read as the compressed form's marker: such a text
  // takes the marker and switches at once to two bytes a character.
  if (!fits && !text.empty() && text[0] == 0xFEFF)
    return std::string("\xFF\xFE\x00", 3) + EncodeUcs2(text);
  if (!fits) return EncodeUcs2(text);
  // Compressed form: the marker, then each unit's low byte, so "Ab" becomes FF FE 41 62.
  std::string out = "\xFF\xFE";
  for (char16_t c : text) out.push_back(static_cast<char>(c));
  return out;
}

char* PutJetTextAsLocal(ByteSpan bytes, char* at) {
  const uint8_t* p = bytes.data;
  // Any bytes that do not start with FF FE, fewer than two included, go straight to the UTF-16
  // writer; halving the size drops an odd last byte.
  if (bytes.size < 2 || p[0] != 0xFF ||
      p[1] != 0xFE) {  // plain UCS-2, the common form: a tight loop
    return PutUtf16LeAsLocal(p, bytes.size / 2, at);
  }
  // The writer gets each unit in order and is closed with Finish, whose result is the end
  // returned.
  Utf16UnitWriter writer;
  ForEachStoredUnit(bytes, [&](char16_t unit) {
    at = writer.Put(unit, at);
    return true;
  });
  return writer.Finish(at);
}

void AppendJetTextAsUtf8(ByteSpan bytes, std::string* out) {
  char16_t high = 0;  // a high surrogate waiting for its low one
  // Encodes one code point in one to four UTF-8 bytes, chosen by its size.
  auto put = [out](char32_t c) {
    if (c < 0x80) {
      out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out->push_back(static_cast<char>(0xC0 | c >> 6));
      out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out->push_back(static_cast<char>(0xE0 | c >> 12));
      out->push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xF0 | c >> 18));
      out->push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  };
  ForEachStoredUnit(bytes, [&](char16_t unit) {
    const bool isHigh = unit >= 0xD800 && unit <= 0xDBFF, isLow = unit >= 0xDC00 && unit <= 0xDFFF;
    // A high surrogate is held until the next unit. A low one after it makes a pair: D83D DE00
    // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (high != 0 && isLow) {
      put(0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (unit - 0xDC00));
      high = 0;
      return true;
    }
    if (high != 0) put(U'?');  // a lone surrogate is no character
    high = isHigh ? unit : 0;
    // A low surrogate with no high one before it also becomes '?'.
    if (!isHigh) put(isLow ? U'?' : unit);
    return true;
  });
  // A high surrogate at the very end has no partner.
  if (high != 0) put(U'?');
}

}  // namespace qunbot::jet
