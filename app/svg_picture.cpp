/*
 * Renders SVG bytes at the label's device pixel ratio, then fixes the label to the SVG's own size
 * in logical pixels.
 */
#include "app/svg_picture.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>

namespace qunbot {

void ShowSvgPicture(QLabel* picture, const QByteArray& svg) {
  // QBuffer needs a non-const array, hence the copy.
  QByteArray document = svg;
  QBuffer bytes(&document);
  QImageReader reader(&bytes, "svg");
  const QSize size = reader.size();
  const qreal ratio = picture->devicePixelRatioF();
  if (size.isValid()) reader.setScaledSize(size * ratio);
  QImage image = reader.read();
  image.setDevicePixelRatio(ratio);
  picture->setPixmap(QPixmap::fromImage(image));
  if (size.isValid()) picture->setFixedSize(size);
}

}  // namespace qunbot
