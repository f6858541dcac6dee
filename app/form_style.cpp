/*
 * Draws group boxes through a proxy over a fresh instance of the application's current style, and
 * passes every other primitive and complex control to that base style. drawComplexControl splits a
 * group box into its frame, which it sends back through drawPrimitive as PE_FrameGroupBox, and its
 * title, which it draws with drawItemText instead of the base style's title drawing.
 */
#include "app/form_style.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

namespace qunbot {

// The base is a new style object created by name rather than the application's own style object,
// so the proxy takes ownership of it; parenting to the application ties the proxy's lifetime to
// the application.
FormStyle::FormStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {
  setParent(QApplication::instance());
}

FormStyle* FormStyle::Instance() {
  // Created on the first call and never deleted here; the application, as its parent, destroys it.
  static FormStyle* style = new FormStyle;
  return style;
}

void FormStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
  if (element != PE_FrameGroupBox) return QProxyStyle::drawPrimitive(element, option, painter, widget);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);
  // Both colours derive from the option's window colour, a clearly darker outline and a barely
  // darker fill, so the box follows whatever palette the box has.
  QColor line = option->palette.color(QPalette::Window).darker(125);
  painter->setPen(line);
  painter->setBrush(option->palette.color(QPalette::Window).darker(102));
  // The half-pixel inset puts the antialiased one-pixel line on pixel centres inside the rect, so
  // it is neither blurred across two pixels nor clipped at the edges.
  painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
  painter->restore();
}

}  // namespace qunbot

namespace qunbot {

void FormStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                   const QWidget* widget) const {
  // A complex control that is not a group box, or whose option is not a group box option, goes to
  // the base style, so `box` is never used while null.
  const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
  if (control != CC_GroupBox || box == nullptr) return QProxyStyle::drawComplexControl(control, option, painter, widget);
  if (box->subControls & SC_GroupBoxFrame) {
    QStyleOptionFrame frame;
    // Copies only the common QStyleOption part (state, rect, palette, font), so the frame is drawn
    // with the box's palette and state.
    frame.QStyleOption::operator=(*box);
    frame.rect = subControlRect(CC_GroupBox, option, SC_GroupBoxFrame, widget);
    drawPrimitive(PE_FrameGroupBox, &frame, painter, widget);
  }
  if ((box->subControls & SC_GroupBoxLabel) && !box->text.isEmpty()) {
    const QRect title = subControlRect(CC_GroupBox, option, SC_GroupBoxLabel, widget);
    drawItemText(painter, title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, box->palette,
                 box->state & State_Enabled, box->text, QPalette::WindowText);
  }
}

}  // namespace qunbot
