// LegendLabel: a static label of several lines whose lines are spaced to fit its height.
//
// The form gives the command legend six lines in 72 pixels, less than the Chinese font's own line
// spacing at the form's 12-pixel size, so a plain label would cut off its last line. This label
// draws line i (from 0) in the band of `LinePitch()` pixels that starts at i × LinePitch(), on
// that band's baseline; the pitch is the height divided by the number of lines, never more than
// the font's line spacing. The text stays plain, so reading it back gives what was set.
//
// Threads: the window thread only (it is a widget). No failure modes.
#ifndef QUNBOT_APP_LEGEND_LABEL_H_
#define QUNBOT_APP_LEGEND_LABEL_H_

#include <QLabel>

namespace qunbot {

class LegendLabel : public QLabel {
  Q_OBJECT
 public:
  explicit LegendLabel(const QString& text, QWidget* parent = nullptr);
  int LinePitch() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace qunbot

#endif  // QUNBOT_APP_LEGEND_LABEL_H_
