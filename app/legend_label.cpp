/*
 * Paints each newline-separated line of the label in a band of equal pitch, so every line fits the
 * label's height.
 */
#include "app/legend_label.h"

#include <QPainter>

#include <algorithm>

namespace qunbot {

LegendLabel::LegendLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

int LegendLabel::LinePitch() const {
  const int lines = static_cast<int>(text().count(QLatin1Char('\n'))) + 1;
  // Example: 72 pixels and six lines give 12, unless the font's line spacing is smaller; never
  // below 1.
  return std::max(1, std::min(height() / lines, fontMetrics().lineSpacing()));
}

void LegendLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(font());
  painter.setPen(palette().color(foregroundRole()));
  const int pitch = LinePitch();
  const int descent = fontMetrics().descent();
  const QStringList lines = text().split(QLatin1Char('\n'));
  for (int i = 0; i < lines.size(); ++i) {
    // The baseline lies at the band's bottom minus the descent; an empty line draws nothing but
    // still takes its band.
    if (!lines[i].isEmpty()) painter.drawText(QPoint(0, (i + 1) * pitch - descent), lines[i]);
  }
}

}  // namespace qunbot
