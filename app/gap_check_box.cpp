/*
 * Splits a check box caption at its first run of two or more spaces into before_ and after_, draws
 * the two parts with room between them, and moves a sibling widget into that room. sizeHint,
 * paintEvent and PlaceGapWidget all measure with CaptionRect, GapSize and the font, so the space
 * reserved, the words drawn and the widget placed agree. Resize and move events place the widget
 * again, because it sits in the parent's coordinates and does not follow the check box by itself.
 */
#include "app/gap_check_box.h"

#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace qunbot {
namespace {
constexpr int kGapPadding = 3;  // between a word and the text box, each side
}

GapCheckBox::GapCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
  // The first run of two or more spaces (a plain search: no pattern compiled while the window is made).
  const qsizetype start = text.indexOf(QStringLiteral("  "));
  if (start >= 0) {
    qsizetype end = start + 2;
    while (end < text.size() && text[end] == QLatin1Char(' ')) ++end;
    before_ = text.left(start);
    after_ = text.mid(end);
  }
}

void GapCheckBox::SetGapWidget(QWidget* widget) {
  gap_ = widget;
  // updateGeometry first, so the layout asks again for the hint now that it includes the gap; then
  // the widget is placed at the current geometry.
  updateGeometry();
  PlaceGapWidget();
}

bool GapCheckBox::HasGap() const { return gap_ != nullptr && !(before_.isEmpty() && after_.isEmpty()); }

QSize GapCheckBox::GapSize() const {
  const QSize hint = gap_->sizeHint();
  // A widget with a minimum width (setFixedWidth sets one) keeps that width; otherwise its hint
  // width is used. The height is always the hint's.
  return {gap_->minimumWidth() > 0 ? gap_->minimumWidth() : hint.width(), hint.height()};
}

int GapCheckBox::GapWidth() const { return GapSize().width() + 2 * kGapPadding; }

QSize GapCheckBox::sizeHint() const {
  if (!HasGap()) return QCheckBox::sizeHint();
  QStyleOptionButton option;
  initStyleOption(&option);
  const QFontMetrics metrics = fontMetrics();
  // The text area is both words plus the padded gap, as tall as the taller of a text line and the
  // gap widget; the style then adds the indicator and its spacing around it.
  const QSize text(metrics.horizontalAdvance(before_) + GapWidth() + metrics.horizontalAdvance(after_),
                   std::max(metrics.height(), GapSize().height()));
  return style()->sizeFromContents(QStyle::CT_CheckBox, &option, text, this);
}

QRect GapCheckBox::CaptionRect() const {
  QStyleOptionButton option;
  initStyleOption(&option);
  return style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
}

void GapCheckBox::paintEvent(QPaintEvent* event) {
  if (!HasGap()) return QCheckBox::paintEvent(event);
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  // With the text cleared, the style draws only the indicator; the two calls below draw the
  // caption around the gap.
  option.text.clear();
  painter.drawControl(QStyle::CE_CheckBox, option);
  const QRect caption = CaptionRect();
  // after_ starts past before_ and the full gap width, padding on both sides included.
  const int afterLeft = caption.left() + fontMetrics().horizontalAdvance(before_) + GapWidth();
  const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic;
  painter.drawItemText(caption, flags, palette(), isEnabled(), before_, foregroundRole());
  // The width is clamped at zero, so a box narrower than its words gives an empty rect rather than
  // a negative width.
  painter.drawItemText(QRect(afterLeft, caption.top(), std::max(0, caption.right() - afterLeft + 1), caption.height()),
                       flags, palette(), isEnabled(), after_, foregroundRole());
}

void GapCheckBox::resizeEvent(QResizeEvent* event) {
  QCheckBox::resizeEvent(event);
  PlaceGapWidget();
}

void GapCheckBox::moveEvent(QMoveEvent* event) {
  QCheckBox::moveEvent(event);
  PlaceGapWidget();
}

void GapCheckBox::PlaceGapWidget() {
  if (!HasGap()) return;
  const QSize size = GapSize();
  const QRect caption = CaptionRect();
  // The widget starts one padding past before_ and is centred vertically on the check box; mapTo
  // converts to the parent's coordinates because the widget is a sibling.
  const QPoint local(caption.left() + fontMetrics().horizontalAdvance(before_) + kGapPadding,
                     (height() - size.height()) / 2);
  gap_->setGeometry(QRect(mapTo(parentWidget(), local), size));
  gap_->raise();
}

}  // namespace qunbot
