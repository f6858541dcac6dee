/*
 * Converts between the core's local std::string texts and QString through UTF-16, and between the
 * "\r\n" line ends used elsewhere and the "\n" that multi-line widgets keep.
 */
#include "ui/qt_text.h"

#include "net/text_helpers.h"
#include "net/display_text.h"

namespace qunbot {

QString FromLocal(const std::string& local) { return QString::fromStdU16String(LocalToUtf16(local)); }

std::string ToLocal(const QString& text) { return Utf16ToLocal(text.toStdU16String()); }

QString DisplayString(const std::string& local) { return FromLocal(DisplayText(local)); }

std::string LocalOf(const char* utf8) { return Utf8ToLocal(utf8); }

QString ToWidgetLines(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

QString FromWidgetLines(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // Collapsing pairs first keeps "\r\n" from becoming "\r\r\n": "a\r\nb\nc" gives "a\r\nb\r\nc".
  text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return text;
}

}  // namespace qunbot
