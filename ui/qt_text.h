// Conversions at the Qt edge: the core's local texts (net/local_text_codec.h) to and from QString.
//
// Pure functions, any thread. Every character survives both ways (a lone surrogate in a QString
// becomes "?").
#ifndef QUNBOT_UI_QT_TEXT_H_
#define QUNBOT_UI_QT_TEXT_H_

#include <QString>
#include <string>

namespace qunbot {

QString FromLocal(const std::string& local);
std::string ToLocal(const QString& text);
// A text of the robot as the window shows it (net/display_text.h: emoji markup as the emoji);
// for what the window only shows (lists, log, notices), not for texts the operator edits.
QString DisplayString(const std::string& local);
// A UTF-8 literal of Qt code as local text (for names and texts handed to the core).
std::string LocalOf(const char* utf8);

// Multi-line widgets keep "\n"; the rest of the system writes "\r\n".
QString ToWidgetLines(QString text);
QString FromWidgetLines(QString text);

}  // namespace qunbot

#endif  // QUNBOT_UI_QT_TEXT_H_
