/*
 * Loads Qt's own qtbase translation for Chinese (China) from Qt's translations folder and installs
 * it on the application, which owns the translator; when no file loads, the translator is deleted
 * and false returned.
 */
#include "app/qt_chinese.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace qunbot {

bool InstallQtChinese() {
  auto* translator = new QTranslator(QCoreApplication::instance());  // lives as long as the application
  const QLocale chinese(QLocale::Chinese, QLocale::China);
  if (!translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

}  // namespace qunbot
