#include "app/terminal_qr.h"

// The result is read as bytes only; the UTF-8 text interface keeps the library from printing its
// transition notice into every build.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <png.h>
#include <qrencode.h>

#include <vector>

#include "app/picture_decode.h"

namespace qunbot {
namespace {

constexpr int kQuietModules = 2;

}  // namespace

bool ReadQrCode(const std::string& picture, std::string* content) {
  Pixels image;
  if (!DecodePicture(picture, 1, &image)) return false;
  const ZXing::ImageView view(image.bytes.data(), image.width, image.height,
                              ZXing::ImageFormat::Lum);
  const ZXing::Result result =
      ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
  if (!result.isValid()) return false;
  // The code's bytes as they are (a login code holds a plain address).
  const ZXing::ByteArray& bytes = result.bytes();
  content->assign(bytes.begin(), bytes.end());
  return !content->empty();
}

std::string HalfBlockQr(const std::string& content, bool colours) {
  QRcode* code =
      QRcode_encodeData(static_cast<int>(content.size()),
                        reinterpret_cast<const unsigned char*>(content.data()), 0, QR_ECLEVEL_L);
  if (code == nullptr) return "";
  const int size = code->width + 2 * kQuietModules;
  // Light (true) outside the code and for every light module.
  auto light = [&](int x, int y) {
    x -= kQuietModules;
    y -= kQuietModules;
    if (x < 0 || y < 0 || x >= code->width || y >= code->width) return true;
    return (code->data[y * code->width + x] & 1) == 0;
  };
  std::string text;
  for (int y = 0; y < size; y += 2) {
    if (colours) text += "\x1b[97;40m";
    for (int x = 0; x < size; ++x) {
      const bool top = light(x, y), bottom = light(x, y + 1);  // below the last row: quiet zone
      text += top && bottom ? "█" : top ? "▀" : bottom ? "▄" : " ";
    }
    if (colours) text += "\x1b[0m";
    text += "\n";
  }
  QRcode_free(code);
  return text;
}

std::string PngOf(const std::string& picture) {
  Pixels image;
  if (!DecodePicture(picture, 3, &image)) return "";
  if (IsPngPicture(picture)) return picture;  // already a PNG, and a readable one
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.bytes.data(), 0, nullptr))
    return "";
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.bytes.data(), 0, nullptr))
    return "";
  bytes.resize(size);
  return bytes;
}

}  // namespace qunbot
