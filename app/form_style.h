// FormStyle: the application's style for the window's group boxes, with two differences: the
// group box frame is drawn with lines instead of the Fusion style's frame picture, whose loading
// by file name makes Qt load every image plugin it has to find a reader for it; and the title is
// drawn in the box's own font, not in bold, which would load the CJK font's bold face (4 MB
// resident) for six short titles.
//
// Threads: the window thread only. Give it to each group box (QWidget::setStyle); the object is
// shared and lives as long as the application.
#ifndef QUNBOT_APP_FORM_STYLE_H_
#define QUNBOT_APP_FORM_STYLE_H_

#include <QProxyStyle>

namespace qunbot {

class FormStyle : public QProxyStyle {
  Q_OBJECT
 public:
  // The one instance, made on first use over the application's style.
  static FormStyle* Instance();

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget = nullptr) const override;

 private:
  FormStyle();
};

}  // namespace qunbot

#endif  // QUNBOT_APP_FORM_STYLE_H_
