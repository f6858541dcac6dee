#include "app/terminal_qr.h"

// The result is read as bytes only; the UTF-8 text interface keeps the library from printing its
// transition notice into every build.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <png.h>
#include <qrencode.h>
#include <turbojpeg.h>

#include <vector>

namespace qunbot {
namespace {

constexpr int kQuietModules = 2;
// Pictures larger than this (in either direction) are not decoded: a login code is a few hundred
// pixels, and a hostile size must not cost memory.
constexpr int kMaxSide = 4096;

// A decoded picture: 1 (grey) or 3 (RGB) bytes per pixel, rows without padding.
struct Pixels {
  int width = 0, height = 0, channels = 0;
  std::vector<unsigned char> bytes;
};

bool IsPng(const std::string& picture) { return picture.rfind("\x89PNG\r\n\x1a\n", 0) == 0; }

// PNG (libpng) or JPEG (libjpeg-turbo) to grey or RGB pixels; false for anything else.
bool Decode(const std::string& picture, int channels, Pixels* out) {
  out->channels = channels;
  if (IsPng(picture)) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, picture.data(), picture.size())) return false;
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide ||
        image.height > kMaxSide) {
      png_image_free(&image);
      return false;
    }
    image.format = channels == 1 ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
    out->width = static_cast<int>(image.width);
    out->height = static_cast<int>(image.height);
    out->bytes.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out->bytes.data(), 0, nullptr) != 0;
  }
  tjhandle jpeg = tjInitDecompress();
  if (jpeg == nullptr) return false;
  const auto* data = reinterpret_cast<const unsigned char*>(picture.data());
  int subsampling = 0, colourspace = 0;
  bool ok = tjDecompressHeader3(jpeg, data, static_cast<unsigned long>(picture.size()), &out->width,
                                &out->height, &subsampling, &colourspace) == 0 &&
            out->width > 0 && out->height > 0 && out->width <= kMaxSide && out->height <= kMaxSide;
  if (ok) {
    out->bytes.resize(static_cast<size_t>(out->width) * out->height * channels);
    ok = tjDecompress2(jpeg, data, static_cast<unsigned long>(picture.size()), out->bytes.data(),
                       out->width, 0, out->height, channels == 1 ? TJPF_GRAY : TJPF_RGB, 0) == 0;
  }
  tjDestroy(jpeg);
  return ok;
}

}  // namespace

bool DecodeRgb(const std::string& picture, int* width, int* height, std::vector<unsigned char>* rgb) {
  Pixels image;
  if (!Decode(picture, 3, &image)) return false;
  *width = image.width;
  *height = image.height;
  *rgb = std::move(image.bytes);
  return true;
}

bool ReadQrCode(const std::string& picture, std::string* content) {
  Pixels image;
  if (!Decode(picture, 1, &image)) return false;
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
  if (!Decode(picture, 3, &image)) return "";
  if (IsPng(picture)) return picture;  // already a PNG, and a readable one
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
