// The main window's form: every control of the window, by name, place, size and initial text.
//
// BuildMainForm creates the controls as children of `window` (objectName = the control's name,
// geometry relative to its container) and returns nothing; controls are then found by name.
// Multi-line texts use "\n" inside the widgets; the window view turns them into "\r\n".
//
// Threads: the window thread only. No failure modes.
#ifndef QUNBOT_APP_MAIN_FORM_H_
#define QUNBOT_APP_MAIN_FORM_H_

#include <QRect>
#include <QString>
#include <QVector>

class QWidget;

namespace qunbot {

enum class ControlKind { kWebView, kTabs, kPicture, kMultiEdit, kEdit, kLabel, kGroupBox, kCheck, kButton, kList, kCombo };

struct FormControl {
  ControlKind kind;
  QString name;
  QString container;  // "" = the window; "tab/page title" = a tab page; else a control's name
  QRect geometry;
  QString text;       // initial text; for tabs the page titles joined by "|"; for lists the columns "title:width|…"
};

// The control table in creation order (containers before what they hold).
const QVector<FormControl>& MainFormControls();

// The page of a tab control: objectName "<tab>/<title>" ("<tab>/" for an untitled page).
QString TabPageName(const QString& tab, const QString& title);

void BuildMainForm(QWidget* window);

}  // namespace qunbot

#endif  // QUNBOT_APP_MAIN_FORM_H_
