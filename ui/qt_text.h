// Conversions at the Qt edge: the core's code page 936 texts to and from QString.
//
// Pure functions, any thread. A character that code page 936 lacks becomes "?".
#ifndef QUNBOT_UI_QT_TEXT_H_
#define QUNBOT_UI_QT_TEXT_H_

#include <QString>
#include <string>

namespace qunbot {

QString FromLocal(const std::string& local);
std::string ToLocal(const QString& text);
// A UTF-8 literal of Qt code as local text (for names and texts handed to the core).
std::string LocalOf(const char* utf8);

// Multi-line widgets keep "\n"; the rest of the system writes "\r\n".
QString ToWidgetLines(QString text);
QString FromWidgetLines(QString text);

}  // namespace qunbot

#endif  // QUNBOT_UI_QT_TEXT_H_
