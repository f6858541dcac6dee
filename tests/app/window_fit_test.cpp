// Nothing of the main window is cut: every label, check box, button, group title, tab title and
// column title fits the place its layout gave it, measured with the widget's own font metrics, at
// the application's font and at larger ones. ctest runs these tests again at 125 % and 150 %
// (QT_SCALE_FACTOR).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QStyleOptionButton>
#include <QTabBar>

#include "app/main_window.h"
#include "app/picture_box.h"
#include "app/tab_control.h"
#include "ui/report_list.h"

namespace qunbot {
namespace {

// What is cut, one line per fault; empty when everything fits.
class CutFinder {
 public:
  explicit CutFinder(QWidget* window) : window_(window) {}

  QStringList Faults() const { return faults_; }

  // Looks at every control that shows now.
  void Look() {
    for (QWidget* widget : window_->findChildren<QWidget*>()) {
      if (widget->objectName().isEmpty() || !widget->isVisibleTo(window_)) continue;
      LookAt(widget);
    }
  }

 private:
  void Fault(QWidget* widget, const QString& what) { faults_ << widget->objectName() + QStringLiteral(": ") + what; }

  // The widget lies wholly inside its parent (nothing of it is clipped away).
  void Inside(QWidget* widget) {
    QWidget* parent = widget->parentWidget();
    if (parent == nullptr || parent == window_->parentWidget()) return;
    if (!parent->rect().contains(widget->geometry())) Fault(widget, QStringLiteral("outside its container"));
  }

  void LookAt(QWidget* widget) {
    Inside(widget);
    const QFontMetrics metrics = widget->fontMetrics();
    if (qobject_cast<PictureBox*>(widget) != nullptr) return;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      const QRect room = label->contentsRect();
      // Measured from the top: centring in a tall rectangle would round a pixel onto the height.
      const int flags = static_cast<int>(label->alignment() & Qt::AlignHorizontal_Mask) |
                        (label->wordWrap() ? Qt::TextWordWrap : 0);
      const QRect needed = metrics.boundingRect(QRect(0, 0, room.width(), 100000), flags, label->text());
      if (needed.width() > room.width() || needed.height() > room.height()) {
        Fault(widget, QStringLiteral("label needs %1x%2 in %3x%4")
                          .arg(needed.width()).arg(needed.height()).arg(room.width()).arg(room.height()));
      }
      return;
    }
    if (auto* box = qobject_cast<QCheckBox*>(widget)) {
      QStyleOptionButton option;
      option.initFrom(box);
      option.text = box->text();
      const QRect caption = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
      const int needed = metrics.horizontalAdvance(box->text());
      if (needed > caption.width() || metrics.height() > box->height()) {
        Fault(widget, QStringLiteral("check box caption needs %1 in %2").arg(needed).arg(caption.width()));
      }
      return;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      if (metrics.horizontalAdvance(button->text()) + 8 > button->width() || metrics.height() > button->height()) {
        Fault(widget, QStringLiteral("button caption"));
      }
      return;
    }
    if (auto* group = qobject_cast<QGroupBox*>(widget)) {
      if (metrics.horizontalAdvance(group->title()) + 16 > group->width()) Fault(widget, QStringLiteral("group title"));
      const QMargins margins = group->contentsMargins();
      if (!group->title().isEmpty() && margins.top() < metrics.height()) Fault(widget, QStringLiteral("title over frame"));
      return;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      if (metrics.horizontalAdvance(edit->text()) + 8 > edit->width() || metrics.height() > edit->height()) {
        Fault(widget, QStringLiteral("text box too small for \"%1\"").arg(edit->text()));
      }
      return;
    }
    if (auto* multi = qobject_cast<QPlainTextEdit*>(widget)) {
      // The end of the text shows without scrolling (the box is scrolled to its top).
      QTextCursor end(multi->document());
      end.movePosition(QTextCursor::End);
      if (multi->verticalScrollBar()->value() == 0 && multi->cursorRect(end).bottom() >= multi->viewport()->height()) {
        Fault(widget, QStringLiteral("its last line is cut"));
      }
      return;
    }
    if (auto* tabs = qobject_cast<TabControl*>(widget)) {
      const QTabBar* bar = tabs->Bar();
      if (!bar->isVisibleTo(window_)) return;
      for (int i = 0; i < bar->count(); ++i) {
        const QRect tab = bar->tabRect(i);
        if (tab.right() >= bar->width() || metrics.horizontalAdvance(bar->tabText(i)) > tab.width()) {
          Fault(widget, QStringLiteral("tab title ") + bar->tabText(i));
        }
      }
      return;
    }
    if (auto* list = qobject_cast<ReportList*>(widget)) {
      const QHeaderView* header = list->header();
      const QFontMetrics headerMetrics = header->fontMetrics();
      for (int c = 0; c < list->columnCount(); ++c) {
        const QString title = list->headerItem()->text(c);
        if (headerMetrics.horizontalAdvance(title) + 8 > header->sectionSize(c)) {
          Fault(widget, QStringLiteral("column title ") + title);
        }
      }
    }
  }

  QWidget* window_;
  QStringList faults_;
};

// Shows every page of every tab control in turn and looks at what shows.
QStringList CutControls(MainWindow& window) {
  CutFinder finder(&window);
  const QList<TabControl*> tabs = window.findChildren<TabControl*>();
  for (TabControl* tab : tabs) {
    for (int page = 0; page < tab->count(); ++page) {
      tab->SetCurrentIndex(page);
      QApplication::sendPostedEvents();
      finder.Look();
    }
    tab->SetCurrentIndex(0);
  }
  QStringList faults = finder.Faults();
  faults.removeDuplicates();
  return faults;
}

class WindowFitTest : public testing::TestWithParam<double> {
 protected:
  void SetUp() override { font_ = QApplication::font(); }
  void TearDown() override { QApplication::setFont(font_); }

  // The application's font, `factor` times as large.
  void ScaleFont(double factor) const {
    QFont font = font_;
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * factor);
    else font.setPixelSize(qRound(font.pixelSize() * factor));
    QApplication::setFont(font);
  }

  QFont font_;
};

TEST_P(WindowFitTest, NothingIsCutAtTheSmallestSizeAndWhenEnlarged) {
  ScaleFont(GetParam());
  MainWindow window;
  window.show();
  QApplication::sendPostedEvents();
  const QStringList smallest = CutControls(window);
  EXPECT_TRUE(smallest.isEmpty()) << "at the smallest size " << window.width() << "x" << window.height() << ":\n"
                                  << smallest.join(QLatin1Char('\n')).toStdString();
  window.resize(window.size() * 3 / 2);
  QApplication::sendPostedEvents();
  const QStringList enlarged = CutControls(window);
  EXPECT_TRUE(enlarged.isEmpty()) << "enlarged:\n" << enlarged.join(QLatin1Char('\n')).toStdString();
}

// The application's font, then larger system fonts.
INSTANTIATE_TEST_SUITE_P(Fonts, WindowFitTest, testing::Values(1.0, 1.25, 1.5));

}  // namespace
}  // namespace qunbot
