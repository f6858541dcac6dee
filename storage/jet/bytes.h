// Little-endian reads and writes on byte buffers, every read checked against a limit.
//
// Pure functions; any thread. A read whose bytes would pass `limit` (or start before `base`)
// returns false and leaves the output alone, so a decoder built on them never reads outside
// the buffer it was given, whatever the file says.
#ifndef QUNBOT_STORAGE_JET_BYTES_H_
#define QUNBOT_STORAGE_JET_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace qunbot::jet {

// A read-only window [data, data + size) of a buffer.
struct ByteSpan {
  const uint8_t* data = nullptr;
  size_t size = 0;

  bool Has(size_t offset, size_t length) const {
    return offset <= size && length <= size - offset;
  }
  bool U8(size_t offset, uint8_t* out) const {
    if (!Has(offset, 1)) return false;
    *out = data[offset];
    return true;
  }
  bool U16(size_t offset, uint16_t* out) const {
    if (!Has(offset, 2)) return false;
    *out = static_cast<uint16_t>(data[offset] | data[offset + 1] << 8);
    return true;
  }
  bool U24(size_t offset, uint32_t* out) const {
    if (!Has(offset, 3)) return false;
    *out = data[offset] | data[offset + 1] << 8 | static_cast<uint32_t>(data[offset + 2]) << 16;
    return true;
  }
  bool U32(size_t offset, uint32_t* out) const {
    if (!Has(offset, 4)) return false;
    *out = data[offset] | data[offset + 1] << 8 | static_cast<uint32_t>(data[offset + 2]) << 16 |
           static_cast<uint32_t>(data[offset + 3]) << 24;
    return true;
  }
  bool U64(size_t offset, uint64_t* out) const {
    uint32_t lo, hi;
    if (!U32(offset, &lo) || !U32(offset + 4, &hi)) return false;
    *out = lo | static_cast<uint64_t>(hi) << 32;
    return true;
  }
  bool F64(size_t offset, double* out) const {
    uint64_t bits;
    if (!U64(offset, &bits)) return false;
    std::memcpy(out, &bits, sizeof bits);
    return true;
  }
  ByteSpan Sub(size_t offset, size_t length) const {
    if (!Has(offset, length)) return {};
    return {data + offset, length};
  }
  std::string Str(size_t offset, size_t length) const {
    if (!Has(offset, length)) return {};
    return std::string(reinterpret_cast<const char*>(data + offset), length);
  }
};

inline ByteSpan SpanOf(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Writers on a std::string used as a byte buffer; the buffer must already be large enough.
inline void Put8(std::string& b, size_t at, uint32_t v) { b[at] = static_cast<char>(v & 0xFF); }
inline void Put16(std::string& b, size_t at, uint32_t v) {
  Put8(b, at, v);
  Put8(b, at + 1, v >> 8);
}
inline void Put32(std::string& b, size_t at, uint32_t v) {
  Put16(b, at, v);
  Put16(b, at + 2, v >> 16);
}
inline void Put64(std::string& b, size_t at, uint64_t v) {
  Put32(b, at, static_cast<uint32_t>(v));
  Put32(b, at + 4, static_cast<uint32_t>(v >> 32));
}
inline void PutF64(std::string& b, size_t at, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  Put64(b, at, bits);
}
// Appending variants.
inline void Add8(std::string& b, uint32_t v) { b.push_back(static_cast<char>(v & 0xFF)); }
inline void Add16(std::string& b, uint32_t v) {
  Add8(b, v);
  Add8(b, v >> 8);
}
inline void Add32(std::string& b, uint32_t v) {
  Add16(b, v);
  Add16(b, v >> 16);
}

}  // namespace qunbot::jet

#endif  // QUNBOT_STORAGE_JET_BYTES_H_
