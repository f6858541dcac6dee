// The main window's form: every control of the window by name, kind, container and initial text,
// and the layout that arranges them.
//
// BuildMainForm creates the controls as children of `window` (objectName = the control's name,
// parent = its container) in the form's order and grouping (a later tab page's when it is first
// shown: BuildFormPage), then lays them out with Qt layouts:
// no caption, tab title or column title is cut at any font size or scale, and a bigger window
// gives its room to the lists, the log and the text boxes. The window's smallest size is the
// form's 700 × 750, or more when the texts ask for more. Multi-line texts use "\n" inside the
// widgets; the window view turns them into "\r\n".
//
// Threads: the window thread only. No failure modes.
#ifndef QUNBOT_APP_MAIN_FORM_H_
#define QUNBOT_APP_MAIN_FORM_H_

#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

class QWidget;

namespace qunbot {

enum class ControlKind { kWebView, kTabs, kPicture, kMultiEdit, kEdit, kLabel, kGroupBox, kCheck, kButton, kList, kCombo };

struct FormControl {
  ControlKind kind;
  QString name;
  QString container;  // "" = the window; "tab/page title" = a tab page; else a control's name
  QString text;       // initial text; for tabs the page titles joined by "|"; for lists the columns "title:width|…"
};

// The control table in creation order (containers before what they hold).
const QVector<FormControl>& MainFormControls();

// The page of a tab control: objectName "<tab>/<title>" ("<tab>/" for an untitled page).
QString TabPageName(const QString& tab, const QString& title);

// The form's own size: the window's smallest.
inline QSize MainFormSize() { return {700, 750}; }

// Makes and lays out the controls of the window and of the first page of every tab control. The
// other pages stay empty until BuildFormPage makes theirs (the window does so when one is first
// shown), so a window on its way to the screen lays out only what it shows.
void BuildMainForm(QWidget* window);
// Makes and lays out the controls of `page` (a page name, "选择夹1/群成员") once; nothing when it
// is no later page or its controls exist already.
void BuildFormPage(QWidget* window, const QString& page);
// The pages BuildMainForm leaves empty, in the form's order.
QStringList LaterFormPages();

// Sets the window's smallest size: the form's, or what its layout needs now (texts shown later,
// a larger font). The window calls it again whenever its layout asks.
void KeepMinimumSize(QWidget* window);

}  // namespace qunbot

#endif  // QUNBOT_APP_MAIN_FORM_H_
