// Qt's own texts in Chinese: the standard buttons ("确定", "取消", "是", "否"), the dialogs and the
// context menus of text boxes, from the translations the system's Qt ships (Debian's
// qt6-translations-l10n).
//
// InstallQtChinese installs the translator on the running application (call it once, after the
// application object exists, on its thread) and returns true when Qt's Chinese file was found;
// without it Qt keeps its English texts and nothing else changes.
#ifndef QUNBOT_APP_QT_CHINESE_H_
#define QUNBOT_APP_QT_CHINESE_H_

namespace qunbot {

bool InstallQtChinese();

}  // namespace qunbot

#endif  // QUNBOT_APP_QT_CHINESE_H_
