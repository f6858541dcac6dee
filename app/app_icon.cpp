#include "app/app_icon.h"

#include <cstdint>

namespace qunbot {
namespace {

constexpr int kSide = 32;

void Put(std::string& out, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// BGRA of the pixel at (x, y), y from the top: a green bubble with a tail and three white dots.
uint32_t Pixel(int x, int y) {
  const double dx = x + 0.5 - 16, dy = y + 0.5 - 14;
  const bool inBubble = dx * dx / (15.0 * 15.0) + dy * dy / (12.0 * 12.0) <= 1.0;
  const bool inTail = y >= 22 && y <= 30 && x >= 7 && x <= 7 + (30 - y);
  if (!inBubble && !inTail) return 0x00000000;
  for (int dot : {9, 16, 23}) {
    const double ex = x + 0.5 - dot, ey = y + 0.5 - 14;
    if (ex * ex + ey * ey <= 5.0) return 0xFFFFFFFF;
  }
  return 0xFF2EB84B;  // opaque green
}

std::string MakeIcon() {
  const uint32_t pixels = kSide * kSide * 4, mask = kSide * 4, image = 40 + pixels + mask;
  std::string ico;
  Put(ico, 0, 2), Put(ico, 1, 2), Put(ico, 1, 2);              // header: icon file, one image
  ico += static_cast<char>(kSide), ico += static_cast<char>(kSide);
  Put(ico, 0, 1), Put(ico, 0, 1), Put(ico, 1, 2), Put(ico, 32, 2);  // colours, reserved, planes, bits
  Put(ico, image, 4), Put(ico, 6 + 16, 4);                    // image size and offset
  Put(ico, 40, 4), Put(ico, kSide, 4), Put(ico, kSide * 2, 4);  // BITMAPINFOHEADER: size, w, 2h
  Put(ico, 1, 2), Put(ico, 32, 2), Put(ico, 0, 4), Put(ico, pixels + mask, 4);
  Put(ico, 0, 4), Put(ico, 0, 4), Put(ico, 0, 4), Put(ico, 0, 4);
  for (int y = kSide - 1; y >= 0; --y) {  // bottom-up rows
    for (int x = 0; x < kSide; ++x) Put(ico, Pixel(x, y), 4);
  }
  ico.append(mask, '\0');  // AND mask: the alpha channel decides
  return ico;
}

}  // namespace

const std::string& ProgramIconIco() {
  static const std::string icon = MakeIcon();
  return icon;
}

}  // namespace qunbot
