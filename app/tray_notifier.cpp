/*
 * Keeps the tray icon record and the list of balloons under one mutex, and mirrors them onto a
 * QSystemTrayIcon made by the first successful AddIcon. AddIcon fills the record and makes the
 * icon. ShowBalloon and SetIcon update the record and, once the icon exists, the icon itself.
 * Record and Balloons return copies. Icons come from icon-file bytes: a 32-bit bitmap entry is
 * copied into an image by hand, and any other entry is rewrapped as a one-image icon file for Qt's
 * reader.
 */
#include "app/tray_notifier.h"

#include <cstring>

#include <QImage>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "net/local_text_codec.h"
#include "ui/qt_text.h"

namespace qunbot {
namespace {

// Little-endian read of `size` bytes starting at `at`; the caller keeps them inside `bytes`. Bytes
// 0x10 0x00 give 16.
uint32_t ReadLe(const std::string& bytes, size_t at, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

void PutLe(QByteArray& out, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

QSystemTrayIcon::MessageIcon MessageIconOf(int kind) {
  switch (kind) {
    case 1: return QSystemTrayIcon::Information;
    case 2: return QSystemTrayIcon::Warning;
    case 3: return QSystemTrayIcon::Critical;
    default: return QSystemTrayIcon::NoIcon;
  }
}

}  // namespace

TrayNotifier::TrayNotifier() = default;

TrayNotifier::~TrayNotifier() {
  // The icon stays in the tray until the process ends; Qt removes it with the process.
  if (tray_) tray_.release()->deleteLater();
}

// The prefix gets fieldBytes - 1 bytes of room: kTipBytes 128 allows at most 127.
std::string TrayNotifier::FitField(const std::string& text, size_t fieldBytes) {
  return text.substr(0, Cp936Prefix(text, fieldBytes - 1));
}

QIcon TrayNotifier::IconFromIcoBytes(const std::string& bytes, int index, int* width, int* height) {
  constexpr size_t kHeader = 6, kEntry = 16;
  // The header is a reserved 0, a type of 1, then the image count.
  if (index < 0 || bytes.size() < kHeader) return {};
  if (ReadLe(bytes, 0, 2) != 0 || ReadLe(bytes, 2, 2) != 1) return {};
  const size_t count = ReadLe(bytes, 4, 2);
  const size_t entry = kHeader + kEntry * static_cast<size_t>(index);
  // The index must be below the count, and its whole 16-byte entry must lie inside the bytes.
  if (static_cast<size_t>(index) >= count || entry + kEntry > bytes.size()) return {};
  const uint32_t size = ReadLe(bytes, entry + 8, 4);
  const uint32_t offset = ReadLe(bytes, entry + 12, 4);
  // The bound is written as a subtraction so that offset + size cannot wrap.
  if (size == 0 || offset > bytes.size() || size > bytes.size() - offset) return {};
  const int w = static_cast<unsigned char>(bytes[entry]) == 0 ? 256 : static_cast<unsigned char>(bytes[entry]);
  const int h = static_cast<unsigned char>(bytes[entry + 1]) == 0 ? 256 : static_cast<unsigned char>(bytes[entry + 1]);

  // A 32-bit bitmap (the program's own icon) is read here: Qt's image reader would load every
  // image plugin to find its reader.
  if (size >= 40 + 4u * w * h && ReadLe(bytes, offset, 4) == 40 && ReadLe(bytes, offset + 4, 4) == static_cast<uint32_t>(w) &&
      ReadLe(bytes, offset + 8, 4) == static_cast<uint32_t>(2 * h) && ReadLe(bytes, offset + 14, 2) == 32 &&
      ReadLe(bytes, offset + 16, 4) == 0) {
    // The bitmap header is 40 bytes, its height is twice the image height, it has 32 bits per
    // pixel and no compression. A 32x32 entry needs at least 40 + 4096 bytes.
    QImage image(w, h, QImage::Format_ARGB32);
    const char* pixels = bytes.data() + offset + 40;
    // Bitmap rows are stored bottom-up, so data row y fills scan line h - 1 - y. Alpha comes from
    // the pixel bytes, and the mask after them is not read.
    for (int y = 0; y < h; ++y) std::memcpy(image.scanLine(h - 1 - y), pixels + static_cast<size_t>(y) * w * 4, w * 4u);
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
    return QIcon(QPixmap::fromImage(image));
  }
  // Any other image, as an icon file of its own, for the image reader.
  QByteArray single;
  // The new file has a header with count 1, the entry's first 8 bytes, its size, and data offset
  // 22 (6 + 16), followed by the image data.
  PutLe(single, 0, 2);
  PutLe(single, 1, 2);
  PutLe(single, 1, 2);
  single.append(bytes.data() + entry, 8);
  PutLe(single, size, 4);
  PutLe(single, kHeader + kEntry, 4);
  single.append(bytes.data() + offset, static_cast<qsizetype>(size));
  QImage image;
  // A failed load gives a null icon and leaves width and height untouched.
  if (!image.loadFromData(single, "ICO") || image.isNull()) return {};
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
  return QIcon(QPixmap::fromImage(image));
}

bool TrayNotifier::AddIcon(QWidget* window, const std::string& icoBytes, const std::string& tip) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (window == nullptr) return false;
  QIcon icon = icoBytes.empty() ? window->windowIcon() : IconFromIcoBytes(icoBytes, 0, nullptr, nullptr);
  // The record is filled before the tray checks, so it holds the latest window, icon and tip even
  // when AddIcon returns false.
  record_.cbSize = 488;
  record_.hWnd = window;
  record_.uID = 1;
  record_.uFlags = TrayIconRecord::kFlagsIcon;
  record_.uCallbackMessage = TrayIconRecord::kCallbackMessage;
  record_.hIcon = icon;
  record_.szTip = FitField(tip, TrayIconRecord::kTipBytes);
  if (tray_ || !QSystemTrayIcon::isSystemTrayAvailable()) return false;
  tray_ = std::make_unique<QSystemTrayIcon>(icon);
  tray_->setToolTip(DisplayString(record_.szTip));
  tray_->show();
  return true;
}

bool TrayNotifier::ShowBalloon(const std::string& title, const std::string& text, int kind) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Before AddIcon the record has no window, so nothing is recorded.
  if (record_.hWnd == nullptr) return false;
  record_.uFlags = TrayIconRecord::kFlagsBalloon;
  record_.dwInfoFlags = static_cast<unsigned>(kind);
  record_.szInfoTitle = FitField(title, TrayIconRecord::kTitleBytes);
  record_.szInfo = FitField(text, TrayIconRecord::kInfoBytes);
  const bool shown = tray_ != nullptr && QSystemTrayIcon::supportsMessages();
  if (shown) tray_->showMessage(DisplayString(record_.szInfoTitle), DisplayString(record_.szInfo), MessageIconOf(kind));
  // Every balloon after AddIcon is recorded, shown or not.
  balloons_.push_back({record_.szInfoTitle, record_.szInfo, kind, shown});
  return shown;
}

bool TrayNotifier::SetIcon(const std::string& icoBytes) {
  // The icon is built before the lock is taken; unreadable bytes change nothing.
  QIcon icon = IconFromIcoBytes(icoBytes, 0, nullptr, nullptr);
  if (icon.isNull()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  record_.uFlags = TrayIconRecord::kFlagsIcon;
  record_.hIcon = icon;
  // The record takes the icon even when no tray icon exists yet.
  if (!tray_) return false;
  tray_->setIcon(icon);
  return true;
}

TrayIconRecord TrayNotifier::Record() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return record_;
}

std::vector<Balloon> TrayNotifier::Balloons() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return balloons_;
}

}  // namespace qunbot
