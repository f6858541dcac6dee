#include "app/picture_box.h"

#include <QImage>
#include <QMouseEvent>
#include <QPixmap>

namespace qunbot {

PictureBox::PictureBox(QWidget* parent) : QLabel(parent) {
  setAlignment(Qt::AlignCenter);
  setScaledContents(true);
}

bool PictureBox::ShowBytes(const QByteArray& bytes) {
  QImage image;
  if (bytes.isEmpty() || !image.loadFromData(bytes)) {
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
