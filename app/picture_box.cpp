#include "app/picture_box.h"

#include <QImage>
#include <QMouseEvent>
#include <QPixmap>

#include <vector>

#include "app/picture_decode.h"

namespace qunbot {

const char* PictureFormat(const QByteArray& bytes) {
  if (bytes.startsWith("\x89PNG\r\n\x1a\n")) return "PNG";
  if (bytes.startsWith("\xff\xd8\xff")) return "JPEG";
  if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")) return "GIF";
  if (bytes.startsWith("BM")) return "BMP";
  return nullptr;
}

PictureBox::PictureBox(QWidget* parent) : QLabel(parent) {
  setAlignment(Qt::AlignCenter);
  setScaledContents(true);
}

bool PictureBox::ShowBytes(const QByteArray& bytes) {
  // PNG and JPEG (what the service sends) are read with libpng and libjpeg-turbo, which the program
  // carries anyway: Qt's image reader would load every image plugin it has to pick one.
  QImage image;
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  if (DecodeRgb(bytes.toStdString(), &width, &height, &rgb)) {
    image = QImage(rgb.data(), width, height, width * 3, QImage::Format_RGB888).copy();
  } else if (!bytes.isEmpty() && PictureFormat(bytes) != nullptr) {
    image.loadFromData(bytes, PictureFormat(bytes));
  }
  if (image.isNull()) {
    clear();
    return false;
  }
  setPixmap(QPixmap::fromImage(image));
  return true;
}

bool PictureBox::HasPicture() const { return !pixmap().isNull(); }

void PictureBox::mousePressEvent(QMouseEvent* event) {
  QLabel::mousePressEvent(event);
  if (event->button() == Qt::LeftButton) emit clicked();
}

}  // namespace qunbot
