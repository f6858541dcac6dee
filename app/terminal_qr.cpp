#include "app/terminal_qr.h"

#include <qrencode.h>
#include <zbar.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <vector>

namespace qunbot {
namespace {

constexpr int kQuietModules = 2;

QImage ImageOf(const std::string& picture) {
  return QImage::fromData(QByteArray(picture.data(), static_cast<qsizetype>(picture.size())));
}

}  // namespace

bool ReadQrCode(const std::string& picture, std::string* content) {
  using namespace zbar;  // its C interface, which the C++ header puts in this namespace
  const QImage image = ImageOf(picture).convertToFormat(QImage::Format_Grayscale8);
  if (image.isNull()) return false;
  const int width = image.width(), height = image.height();
  std::vector<unsigned char> grey(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const uchar* line = image.constScanLine(y);
    std::copy(line, line + width, grey.begin() + static_cast<long>(y) * width);
  }
  zbar_image_scanner_t* scanner = zbar_image_scanner_create();
  zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
  zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
  zbar_image_t* scanned = zbar_image_create();
  zbar_image_set_format(scanned, zbar_fourcc('Y', '8', '0', '0'));
  zbar_image_set_size(scanned, width, height);
  zbar_image_set_data(scanned, grey.data(), grey.size(), nullptr);
  bool found = false;
  if (zbar_scan_image(scanner, scanned) > 0) {
    for (const zbar_symbol_t* symbol = zbar_image_first_symbol(scanned); symbol != nullptr && !found;
         symbol = zbar_symbol_next(symbol)) {
      if (zbar_symbol_get_type(symbol) != ZBAR_QRCODE) continue;
      content->assign(zbar_symbol_get_data(symbol), zbar_symbol_get_data_length(symbol));
      found = true;
    }
  }
  zbar_image_destroy(scanned);
  zbar_image_scanner_destroy(scanner);
  return found;
}

std::string HalfBlockQr(const std::string& content, bool colours) {
  QRcode* code = QRcode_encodeData(static_cast<int>(content.size()),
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
  const QImage image = ImageOf(picture);
  if (image.isNull()) return "";
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return "";
  return png.toStdString();
}

}  // namespace qunbot
