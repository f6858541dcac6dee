/*
 * Builds a 65536-entry table giving each UTF-16 code unit's CP936 code, by converting every unit
 * alone through iconv. This happens once, when Get first creates the table.
 */
#include "storage/jet/cp936_table.h"

#include <iconv.h>

namespace qunbot::jet {

const Cp936Table& Cp936Table::Get() {
  static const Cp936Table* table = new Cp936Table();  // lives for the whole process
  return *table;
}

Cp936Table::Cp936Table() {
  // Every unit starts as '?', so a unit iconv rejects, or every unit when iconv cannot open, stays
  // '?'.
  for (uint32_t u = 0; u < 0x10000; ++u) codes_[u] = '?';
  iconv_t cd = iconv_open("CP936", "UTF-16LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return;
  for (uint32_t u = 0; u < 0x10000; ++u) {
    char in[2] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    char out[8];
    char* src = in;
    char* dst = out;
    size_t srcLeft = sizeof in, dstLeft = sizeof out;
    // Resetting the converter keeps any state from one unit out of the next.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    size_t length = sizeof out - dstLeft;
    if (r == static_cast<size_t>(-1) || srcLeft != 0) continue;
    if (length == 1) codes_[u] = static_cast<uint8_t>(out[0]);
    if (length == 2) {
      // Two bytes pack as lead << 8 | trail: bytes 0xB0 0xA1 give 0xB0A1.
      codes_[u] = static_cast<uint16_t>(static_cast<uint8_t>(out[0]) << 8 | static_cast<uint8_t>(out[1]));
    }
  }
  iconv_close(cd);
}

}  // namespace qunbot::jet
