// The pictures the service sends (PNG with libpng, JPEG with libjpeg-turbo) as pixels, for the
// window's QR picture and the terminal's QR code: no image library of Qt, nothing that reads
// barcodes.
//
// Pure functions of their input; any thread; no Qt. A picture that is neither, is damaged or is
// larger than 4096 pixels a side decodes to nothing (false).
#ifndef QUNBOT_APP_PICTURE_DECODE_H_
#define QUNBOT_APP_PICTURE_DECODE_H_

#include <string>
#include <vector>

namespace qunbot {

// A decoded picture: 1 (grey) or 3 (RGB) bytes per pixel, rows without padding.
struct Pixels {
  int width = 0, height = 0, channels = 0;
  std::vector<unsigned char> bytes;
};

bool IsPngPicture(const std::string& picture);
// `picture` as grey (`channels` 1) or RGB (3) pixels.
bool DecodePicture(const std::string& picture, int channels, Pixels* out);
// `picture` as RGB pixels, 3 bytes a pixel.
bool DecodeRgb(const std::string& picture, int* width, int* height, std::vector<unsigned char>* rgb);

}  // namespace qunbot

#endif  // QUNBOT_APP_PICTURE_DECODE_H_
