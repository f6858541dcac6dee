#include "app/form_style.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

namespace qunbot {

FormStyle::FormStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {
  setParent(QApplication::instance());
}

FormStyle* FormStyle::Instance() {
  static FormStyle* style = new FormStyle;
  return style;
}

void FormStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
  if (element != PE_FrameGroupBox) return QProxyStyle::drawPrimitive(element, option, painter, widget);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);
  QColor line = option->palette.color(QPalette::Window).darker(125);
  painter->setPen(line);
  painter->setBrush(option->palette.color(QPalette::Window).darker(102));
  painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
  painter->restore();
}

}  // namespace qunbot
