// PictureBox: the picture box `图片框_code`. Shows image bytes scaled into its rectangle and
// reports a left mouse press as `clicked`.
//
// Threads: the window thread only. Bytes no image reader understands clear the box.
#ifndef QUNBOT_APP_PICTURE_BOX_H_
#define QUNBOT_APP_PICTURE_BOX_H_

#include <QByteArray>
#include <QLabel>

namespace qunbot {

// The image format named by the bytes' signature (PNG, JPEG, GIF, BMP), or nullptr when none of
// them (such bytes are not tried at all).
const char* PictureFormat(const QByteArray& bytes);

class PictureBox : public QLabel {
  Q_OBJECT
 public:
  explicit PictureBox(QWidget* parent = nullptr);
  // Shows the picture; empty or unreadable bytes leave the box empty. True when a picture shows.
  bool ShowBytes(const QByteArray& bytes);
  bool HasPicture() const;

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace qunbot

#endif  // QUNBOT_APP_PICTURE_BOX_H_
