#include "storage/jet/general_text_key.h"

#include <cstdint>
#include <vector>

namespace qunbot::jet {
namespace {

#include "storage/jet/general_legacy_codes.inc"

// What the tables say of one code unit.
struct CharCode {
  char kind = 'X';  // S simple, I international, U unprintable, P unprintable (extended),
                    // Z international (extended), X ignored
  uint8_t inlineLength = 0;
  uint8_t inlineCodes[4] = {};
  uint8_t extraLength = 0;  // I, Z: codes of the extra part
  uint8_t extraCodes[2] = {};
  uint8_t special = 0;  // U: its unprintable code; P: what it adds to the last extra code
  uint8_t crazy = 0;    // Z: 2 or 3
};

constexpr size_t kMaxKeyChars = 255;  // only a text column's length of a value is indexed

int HexDigit(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// Hex codes "A01E" → bytes; an odd count of digits has lost a leading 0.
size_t ParseHex(const char* from, const char* to, uint8_t* out, size_t room) {
  size_t digits = static_cast<size_t>(to - from), n = 0;
  bool high = digits % 2 == 0;
  int value = 0;
  for (const char* p = from; p < to && n < room; ++p) {
    value = value << 4 | HexDigit(*p);
    if (!high) {
      out[n++] = static_cast<uint8_t>(value);
      value = 0;
    }
    high = !high;
  }
  return n;
}

std::vector<CharCode> LoadCodes() {
  std::vector<CharCode> codes(0x10000);
  const char* line = kGeneralLegacyCodes;
  for (uint32_t unit = 0; unit < 0x10000 && *line != '\0'; ++unit) {
    if (unit >= 0xD800 && unit <= 0xDFFF) continue;  // surrogates have no line (and no code)
    const char* end = line;
    while (*end != '\n') ++end;
    CharCode& c = codes[unit];
    c.kind = line[0];
    // Up to three fields after the kind letter: inline codes, extra codes, crazy flag.
    const char* fields[3];
    const char* ends[3];
    const char* p = line + 1;
    for (int f = 0; f < 3; ++f) {
      fields[f] = p;
      while (p < end && *p != ',') ++p;
      ends[f] = p;
      if (p < end) ++p;
    }
    uint8_t scratch[4];
    switch (c.kind) {
      case 'S':
        c.inlineLength = static_cast<uint8_t>(ParseHex(fields[0], ends[0], c.inlineCodes, 4));
        break;
      case 'I':
      case 'Z':
        c.inlineLength = static_cast<uint8_t>(ParseHex(fields[0], ends[0], c.inlineCodes, 4));
        c.extraLength = static_cast<uint8_t>(ParseHex(fields[1], ends[1], c.extraCodes, 2));
        if (c.kind == 'Z') c.crazy = ends[2] - fields[2] == 1 && *fields[2] == '1' ? 2 : 3;
        break;
      case 'U':
      case 'P':
        if (ParseHex(fields[0], ends[0], scratch, 1) == 1) c.special = scratch[0];
        break;
      default:
        c.kind = 'X';
    }
    line = end + 1;
  }
  return codes;
}

const std::vector<CharCode>& Codes() {
  static const std::vector<CharCode> codes = LoadCodes();
  return codes;
}

// The extra part: one code (or the placeholder 02) per character that has inline codes.
struct ExtraCodes {
  std::string bytes;
  size_t chars = 0;
  size_t unprintablePrefix = 0;  // a leading modifier that belongs to no character

  void Add(size_t charOffset, const CharCode& c) {
    if (chars < charOffset) {
      bytes.append(charOffset - chars, '\x02');
      chars = charOffset;
    }
    if (c.extraLength > 0) {
      bytes.append(reinterpret_cast<const char*>(c.extraCodes), c.extraLength);
      ++chars;
    } else if (!bytes.empty()) {
      bytes.back() = static_cast<char>(bytes.back() + c.special);
    } else {
      bytes.push_back(static_cast<char>(c.special));
      unprintablePrefix = 1;
    }
  }
};

void AppendUnprintable(size_t charOffset, uint8_t code, const ExtraCodes* extra, std::string* out) {
  // The position counts the extra part's bytes written so far, as if every earlier character
  // had one.
  size_t position = charOffset;
  if (extra != nullptr) {
    position = extra->bytes.size() + (charOffset - extra->chars) - extra->unprintablePrefix;
  }
  uint32_t offset = (7 + 4 * static_cast<uint32_t>(position)) | 0x8000;
  out->push_back(static_cast<char>(offset >> 8 & 0xFF));
  out->push_back(static_cast<char>(offset & 0xFF));
  out->push_back('\x06');
  out->push_back(static_cast<char>(code));
}

// The "crazy" flags of extended international characters: 2 bits each, three to a byte under
// the prefix 80, trailing 3s dropped, then a fixed suffix.
void AppendCrazyCodes(std::string flags, std::string* out) {
  while (!flags.empty() && flags.back() == 3) flags.pop_back();
  uint8_t byte = 0x80;
  int used = 0;
  for (char f : flags) {
    byte = static_cast<uint8_t>(byte | f << ((2 - used) * 2));
    if (++used == 3) {
      out->push_back(static_cast<char>(byte));
      byte = 0x80;
      used = 0;
    }
  }
  if (used > 0) out->push_back(static_cast<char>(byte));
  out->append("\xFF\x02\x80\xFF\x80", 5);
}

}  // namespace

void AppendGeneralLegacyTextKey(const std::u16string& text, bool ascending, std::string* key) {
  const std::vector<CharCode>& codes = Codes();
  size_t count = text.size() < kMaxKeyChars ? text.size() : kMaxKeyChars;
  while (count > 0 && text[count - 1] == u' ') --count;  // trailing blanks are not keyed
  std::string out;
  bool haveExtra = false;
  ExtraCodes extra;
  std::string unprintable, crazy;
  size_t charOffset = 0;
  for (size_t i = 0; i < count; ++i) {
    const CharCode& c = codes[text[i]];  // a surrogate's is ignored (X)
    const size_t offset = charOffset;
    if (c.inlineLength > 0) {
      out.append(reinterpret_cast<const char*>(c.inlineCodes), c.inlineLength);
      ++charOffset;  // a character, even one with several codes ("ß" = "ss"), counts once
    }
    if (c.kind == 'S' || c.kind == 'X') continue;
    if (c.extraLength > 0 || (c.kind == 'P' && c.special != 0)) {
      haveExtra = true;
      extra.Add(offset, c);
    }
    if (c.kind == 'U')
      AppendUnprintable(offset, c.special, haveExtra ? &extra : nullptr, &unprintable);
    if (c.crazy != 0) crazy.push_back(static_cast<char>(c.crazy));
  }
  out.push_back('\x01');
  // Trailing placeholders (and zero codes) of the extra part say nothing.
  while (!extra.bytes.empty() && static_cast<uint8_t>(extra.bytes.back()) <= 0x02) {
    extra.bytes.pop_back();
  }
  out += extra.bytes;
  if (!crazy.empty() || !unprintable.empty()) {
    out.append("\x01\x01", 2);
    if (!crazy.empty()) {
      AppendCrazyCodes(crazy, &out);
      if (!unprintable.empty()) out.push_back('\xFF');
    }
    if (!unprintable.empty()) {
      out.push_back('\x01');
      out += unprintable;
    }
  }
  if (!ascending) {
    out.push_back('\0');
    for (char& b : out) b = static_cast<char>(~b);
  }
  out.push_back('\0');
  *key += out;
}

}  // namespace qunbot::jet
