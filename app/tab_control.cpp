#include "app/tab_control.h"

#include <QFrame>
#include <QResizeEvent>
#include <QTabBar>

namespace qunbot {

TabControl::TabControl(const QStringList& titles, QWidget* parent)
    : QWidget(parent), bar_(new QTabBar(this)), pane_(new QFrame(this)) {
  pane_->setFrameShape(QFrame::StyledPanel);
  titled_ = !(titles.size() == 1 && titles.first().isEmpty());
  for (const QString& title : titles) {
    bar_->addTab(title);
    pages_.push_back(new QWidget(this));
  }
  bar_->setVisible(titled_);
  bar_->setDrawBase(false);
  bar_->setExpanding(false);
  connect(bar_, &QTabBar::currentChanged, this, &TabControl::ShowPage);
  ShowPage(0);
}

QString TabControl::tabText(int index) const { return bar_->tabText(index); }

int TabControl::CurrentIndex() const { return bar_->currentIndex(); }

void TabControl::SetCurrentIndex(int index) { bar_->setCurrentIndex(index); }

void TabControl::ShowPage(int index) {
  for (int i = 0; i < pages_.size(); ++i) pages_[i]->setVisible(i == index);
  bar_->raise();
}

void TabControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const QSize size = event->size();
  const int barHeight = titled_ ? bar_->sizeHint().height() : 0;
  bar_->setGeometry(2, 0, size.width() - 4, barHeight);
  pane_->setGeometry(0, barHeight > 0 ? barHeight - 1 : 0, size.width(), size.height() - (barHeight > 0 ? barHeight - 1 : 0));
  for (QWidget* page : pages_) page->setGeometry(0, 0, size.width(), size.height());
  bar_->raise();
}

}  // namespace qunbot
