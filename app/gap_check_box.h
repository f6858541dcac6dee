// GapCheckBox: a check box whose caption holds a gap (a run of spaces, "设定      分自动发送以下消息")
// with a small text box shown inside it, as the form has it.
//
// The caption stays as set (text() reads it back); the box draws the words before and after the
// run of spaces with the text box's width between them, so the text box never covers a word at
// any font size. SetGapWidget takes a sibling (same parent, its width fixed by the caller) and keeps it over the gap whenever the
// check box moves or resizes. The size hints include the gap.
//
// Threads: the window thread only (it is a widget). Without a run of spaces or a gap widget it is
// a plain check box.
#ifndef QUNBOT_APP_GAP_CHECK_BOX_H_
#define QUNBOT_APP_GAP_CHECK_BOX_H_

#include <QCheckBox>
#include <QPointer>

namespace qunbot {

class GapCheckBox : public QCheckBox {
  Q_OBJECT
 public:
  explicit GapCheckBox(const QString& text, QWidget* parent = nullptr);

  void SetGapWidget(QWidget* widget);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  bool HasGap() const;
  QSize GapSize() const;  // the gap widget's fixed width (or its hint) and its height hint
  int GapWidth() const;
  QRect CaptionRect() const;  // where the caption's words go, in the box's coordinates
  void PlaceGapWidget();

  QString before_;
  QString after_;
  QPointer<QWidget> gap_;
};

}  // namespace qunbot

#endif  // QUNBOT_APP_GAP_CHECK_BOX_H_
