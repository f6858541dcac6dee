#include "storage/jet/index_key.h"

namespace qunbot::jet {
namespace {

// Codes of the letters a-y (upper and lower case alike); `z` has not been seen in a file Jet
// wrote, so it has none here.
constexpr uint8_t kLetterCodes[25] = {0x4A, 0x4C, 0x4D, 0x4F, 0x51, 0x53, 0x55, 0x57, 0x59,
                                      0x5B, 0x5C, 0x5E, 0x60, 0x62, 0x64, 0x66, 0x68, 0x69,
                                      0x6B, 0x6D, 0x6F, 0x71, 0x73, 0x75, 0x76};

// The code bytes of `c`, or empty when it is not known.
std::string KnownCode(char16_t c) {
  if (c >= u'A' && c <= u'Y') c = static_cast<char16_t>(c - u'A' + u'a');
  if (c >= u'a' && c <= u'y') return std::string(1, static_cast<char>(kLetterCodes[c - u'a']));
  switch (c) {
    case u' ': return "\x07";
    case u'/': return "\x1E";
    case u'_': return "\x2B\x03";
    case u'~': return "\x2B\x0F";
    // Digits seen so far; 0, 5 and 8 would follow the pattern 0x36 + 2d but were never seen.
    case u'1': case u'2': case u'3': case u'4': case u'6': case u'7': case u'9':
      return std::string(1, static_cast<char>(0x36 + 2 * (c - u'0')));
    default: return {};
  }
}

}  // namespace

std::string LongKey(int32_t value) {
  uint32_t v = static_cast<uint32_t>(value) ^ 0x80000000u;
  std::string key(1, static_cast<char>(kKeyAscending));
  for (int shift = 24; shift >= 0; shift -= 8) key.push_back(static_cast<char>(v >> shift & 0xFF));
  return key;
}

bool TextKey(const std::u16string& text, std::string* key) {
  bool known = true;
  key->assign(1, static_cast<char>(kKeyAscending));
  for (char16_t c : text) {
    std::string code = KnownCode(c);
    if (code.empty()) {
      // Stand-in: the UTF-16 unit big-endian, which keeps keys distinct and in code order.
      known = false;
      code = {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
    }
    *key += code;
  }
  key->append("\x01\x00", 2);
  return known;
}

}  // namespace qunbot::jet
