/*
 * Builds pictures in memory. QrPicture draws the QR modules of `text` onto a grey canvas, and
 * AvatarPicture draws a fixed pattern. Each starts from a blank square made by Filled, then hands
 * the canvas to Png, which filters, compresses and wraps it in chunks. Without
 * QB_SIM_HAVE_QRENCODE no PNG code is compiled, and both functions return the same fixed GIF
 * bytes.
 */
#include "sim/qr_picture.h"

#include <cstdint>
#include <vector>

#ifdef QB_SIM_HAVE_QRENCODE
#include <qrencode.h>
#include <zlib.h>
#endif

namespace qunbot::sim {
namespace {

// A grey-scale picture, one byte per pixel, rows top to bottom.
struct Gray {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

#ifdef QB_SIM_HAVE_QRENCODE
void PutU32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
}

// A chunk is length, 4-byte type, data, then a CRC-32 over type and data but not the length, which
// is why the type is joined to the data before checksumming.
void PutChunk(std::string& out, const char* type, const std::string& data) {
  PutU32(out, static_cast<std::uint32_t>(data.size()));
  std::string typed = std::string(type, 4) + data;
  out += typed;
  PutU32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size())));
}

std::string Png(const Gray& g) {
  std::string raw;
  for (int y = 0; y < g.height; ++y) {
    // Each row starts with filter byte 0 (no filter), so a 3-pixel-wide row becomes 4 raw bytes.
    raw += '\0';
    raw.append(reinterpret_cast<const char*>(&g.pixels[static_cast<std::size_t>(y) * g.width]), g.width);
  }
  // compressBound gives the worst-case size; compress lowers packedSize to the real length, which
  // the resize below keeps.
  uLongf packedSize = compressBound(raw.size());
  std::string packed(packedSize, '\0');
  if (compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
               raw.size()) != Z_OK) {
    return "";
  }
  packed.resize(packedSize);
  std::string header;
  PutU32(header, g.width);
  PutU32(header, g.height);
  header += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, no interlace
  std::string out = "\x89PNG\r\n\x1a\n";
  PutChunk(out, "IHDR", header);
  PutChunk(out, "IDAT", packed);
  PutChunk(out, "IEND", "");
  return out;
}
#endif

Gray Filled(int size, std::uint8_t shade) {
  return Gray{size, size, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size, shade)};
}

}  // namespace

std::string QrPicture(const std::string& text) {
#ifdef QB_SIM_HAVE_QRENCODE
  QRcode* code = QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M);
  // If encoding fails, a blank white 64×64 picture is returned instead.
  if (code == nullptr) return Png(Filled(64, 0xff));
  const int scale = 6, border = 4;
  // Each module becomes a 6×6 block inside a 4-module white margin, so a 21-module code gives (21
  // + 8) × 6 = 174 pixels per side.
  const int size = (code->width + 2 * border) * scale;
  Gray g = Filled(size, 0xff);
  for (int y = 0; y < code->width; ++y) {
    for (int x = 0; x < code->width; ++x) {
      // Only bit 0 of a module byte marks it dark; the other bits are ignored.
      if ((code->data[y * code->width + x] & 1) == 0) continue;
      for (int dy = 0; dy < scale; ++dy) {
        for (int dx = 0; dx < scale; ++dx) {
          g.pixels[static_cast<std::size_t>((y + border) * scale + dy) * size + (x + border) * scale + dx] = 0;
        }
      }
    }
  }
  QRcode_free(code);
  return Png(g);
#else
  (void)text;
  // A tiny valid GIF when no encoder is available.
  return std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;", 43);
#endif
}

std::string AvatarPicture() {
#ifdef QB_SIM_HAVE_QRENCODE
  Gray g = Filled(32, 0x80);
  // A mid-grey square with a white diagonal from top-left to bottom-right.
  for (int i = 0; i < 32; ++i) g.pixels[static_cast<std::size_t>(i) * 32 + i] = 0xff;
  return Png(g);
#else
  // Without the encoder, the avatar is the same fallback picture as the QR code.
  return QrPicture("");
#endif
}

}  // namespace qunbot::sim
