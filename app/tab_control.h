// TabControl: a tab control whose pages cover the whole control, as the form expects: the
// controls on a page are placed relative to the tab control itself (below its tab row), not to
// the area under the tabs. A control without page titles shows no tab row.
//
// Threads: the window thread only. Index out of range: Page returns nullptr.
#ifndef QUNBOT_APP_TAB_CONTROL_H_
#define QUNBOT_APP_TAB_CONTROL_H_

#include <QStringList>
#include <QVector>
#include <QWidget>

class QTabBar;
class QFrame;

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

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowPage(int index);

  QTabBar* bar_;
  QFrame* pane_;
  QVector<QWidget*> pages_;
  bool titled_ = true;
};

}  // namespace qunbot

#endif  // QUNBOT_APP_TAB_CONTROL_H_
