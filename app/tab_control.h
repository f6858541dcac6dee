// TabControl: a tab control with a row of page titles above a framed pane that shows one page.
//
// Every page is a plain child widget of the control (its objectName is set by the form), laid out
// in the pane; the control's size hints are those of its largest page plus the title row, and the
// titles are never elided or scrolled away: the row asks for the width of all its titles. A
// control without page titles shows no title row.
//
// Threads: the window thread only. Index out of range: Page returns nullptr.
#ifndef QUNBOT_APP_TAB_CONTROL_H_
#define QUNBOT_APP_TAB_CONTROL_H_

#include <QStringList>
#include <functional>
#include <QVector>
#include <QWidget>

class QTabBar;
class QStackedLayout;

namespace qunbot {

class TabControl : public QWidget {
  Q_OBJECT
 public:
  // One page per title; a single empty title makes one untitled page and hides the tab row.
  TabControl(const QStringList& titles, QWidget* parent = nullptr);

  int count() const { return pages_.size(); }
  QString tabText(int index) const;
  QWidget* Page(int index) const { return pages_.value(index); }
  int CurrentIndex() const;
  void SetCurrentIndex(int index);
  // The title row (for measuring its titles); hidden on an untitled control.
  QTabBar* Bar() const { return bar_; }
  // Called with a page's index before that page shows (its contents may be made then).
  void SetBeforeShowing(std::function<void(int index)> beforeShowing) { beforeShowing_ = std::move(beforeShowing); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTabBar* bar_;
  QStackedLayout* stack_;
  QVector<QWidget*> pages_;
  std::function<void(int index)> beforeShowing_;
  bool titled_ = true;
};

}  // namespace qunbot

#endif  // QUNBOT_APP_TAB_CONTROL_H_
