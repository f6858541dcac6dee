/*
 * Builds the tab control from a title row above a stacked layout, with one plain page widget per
 * title, and paints the tab-widget frame itself around the stack. The bar's current index is the
 * only thing that switches pages: its change signal first runs the before-showing callback and
 * then switches the stack, so a page's contents can be made before the page appears.
 */
#include "app/tab_control.h"

#include <QStackedLayout>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QTabBar>
#include <QVBoxLayout>

namespace qunbot {

TabControl::TabControl(const QStringList& titles, QWidget* parent)
    : QWidget(parent), bar_(new QTabBar(this)), stack_(new QStackedLayout) {
  // A list holding one empty title counts as untitled: the bar is hidden and the frame starts at
  // the top of the control.
  titled_ = !(titles.size() == 1 && titles.first().isEmpty());
  bar_->setDrawBase(false);
  bar_->setExpanding(false);
  bar_->setUsesScrollButtons(false);
  bar_->setElideMode(Qt::ElideNone);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(bar_);
  column->addLayout(stack_, 1);
  const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  stack_->setContentsMargins(frame, frame, frame, frame);
  for (const QString& title : titles) {
    bar_->addTab(title);
    auto* page = new QWidget(this);
    pages_.push_back(page);
    stack_->addWidget(page);
  }
  bar_->setVisible(titled_);
  connect(bar_, &QTabBar::currentChanged, this, [this](int index) {
    // The callback runs before the stack switches, so the page it fills is not yet visible; an
    // index of -1 from the bar never reaches the callback.
    if (beforeShowing_ && index >= 0) beforeShowing_(index);
    stack_->setCurrentIndex(index);
  });
}

QString TabControl::tabText(int index) const { return bar_->tabText(index); }

int TabControl::CurrentIndex() const { return bar_->currentIndex(); }

void TabControl::SetCurrentIndex(int index) { bar_->setCurrentIndex(index); }

void TabControl::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionTabWidgetFrame option;
  option.initFrom(this);
  // On a titled control the frame starts one pixel above the bar's lower edge, so the bar and the
  // frame's top line overlap.
  option.rect = rect().adjusted(0, titled_ ? bar_->height() - 1 : 0, 0, 0);
  option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  option.shape = QTabBar::RoundedNorth;
  option.tabBarSize = titled_ ? bar_->size() : QSize();
  painter.drawPrimitive(QStyle::PE_FrameTabWidget, option);
}

}  // namespace qunbot
