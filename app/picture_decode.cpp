/*
 * Turns a PNG or JPEG held in a string into packed grey or RGB pixels, refusing pictures with an
 * empty or oversized side. DecodePicture recognises PNG by its signature at the start and hands
 * anything else to the JPEG decoder. In both formats it reads the header first to check the size,
 * then sizes out->bytes and decodes straight into it. DecodeRgb is the three-channel case,
 * returning the size and the moved bytes.
 */
#include "app/picture_decode.h"

#include <png.h>
#include <turbojpeg.h>

namespace qunbot {
namespace {

// Pictures larger than this (in either direction) are not decoded: a login code is a few hundred
// pixels, and a hostile size must not cost memory.
constexpr int kMaxSide = 4096;

}  // namespace

bool IsPngPicture(const std::string& picture) { return picture.rfind("\x89PNG\r\n\x1a\n", 0) == 0; }

bool DecodePicture(const std::string& picture, int channels, Pixels* out) {
  // Set first, so it holds even on failure; a JPEG refused for its size also leaves its header's
  // width and height in `out`.
  out->channels = channels;
  if (IsPngPicture(picture)) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, picture.data(), picture.size())) return false;
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide ||
        image.height > kMaxSide) {
      png_image_free(&image);
      return false;
    }
    // Any `channels` other than 1 decodes as RGB.
    image.format = channels == 1 ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
    out->width = static_cast<int>(image.width);
    out->height = static_cast<int>(image.height);
    // PNG_IMAGE_SIZE follows the format just chosen, so a 300 by 200 picture takes 60000 bytes
    // grey or 180000 RGB; stride 0 below means rows packed without padding.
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

bool DecodeRgb(const std::string& picture, int* width, int* height, std::vector<unsigned char>* rgb) {
  Pixels image;
  if (!DecodePicture(picture, 3, &image)) return false;
  *width = image.width;
  *height = image.height;
  *rgb = std::move(image.bytes);
  return true;
}

}  // namespace qunbot
