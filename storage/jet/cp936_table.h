// Code page 936 (GBK) bytes of every UTF-16 code unit, from a table built once.
//
// The table is made on first use by asking glibc's iconv ("CP936") for each code unit alone, so
// it agrees with iconv unit for unit: a unit the code page lacks, a surrogate among them, is "?",
// as the iconv-based conversion in text_codec.h writes it. Thread-safe (built under the rules of
// a function-local static), then lookups only. Self-contained: iconv and this file, nothing else.
#ifndef QUNBOT_STORAGE_JET_CP936_TABLE_H_
#define QUNBOT_STORAGE_JET_CP936_TABLE_H_

#include <cstdint>
#include <string>

namespace qunbot::jet {

class Cp936Table {
 public:
  // The table, built on first call.
  static const Cp936Table& Get();

  // Appends the bytes of `unit` (one, two, or "?").
  void Append(char16_t unit, std::string* out) const {
    char bytes[2];
    out->append(bytes, static_cast<size_t>(Put(unit, bytes) - bytes));
  }
  // Writes the bytes of `unit` at `out` (room for two) and returns the end of what it wrote.
  // The branch on the width is predicted well (a text keeps to one script for a while), so the
  // next character's place does not wait for this one's lookup, as a branch-free end would.
  char* Put(char16_t unit, char* out) const {
    const uint16_t code = codes_[unit];
    if (code < 0x100) {
      *out = static_cast<char>(code);
      return out + 1;
    }
    out[0] = static_cast<char>(code >> 8);
    out[1] = static_cast<char>(code);
    return out + 2;
  }
  // The bytes of `unit` as one number: a single byte below 0x100, else lead << 8 | trail
  // ('?' for a unit the code page lacks).
  uint16_t Code(char16_t unit) const { return codes_[unit]; }

 private:
  Cp936Table();
  uint16_t codes_[0x10000];  // as Code() gives them
};

}  // namespace qunbot::jet

#endif  // QUNBOT_STORAGE_JET_CP936_TABLE_H_
