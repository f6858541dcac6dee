// The served groups and admins in `配置.ini`, beside the settings: two sections that earlier
// versions never read and keep as they are (every profile writer leaves unknown sections alone).
//
//   [勾选的群]              [管理员名单]
//   数量=2                  数量=1
//   1="测试群"              1群="测试群"
//   2="别的群"              1名="老板"
//
// Values are quoted with the settings' escapes (settings_file.h), so names with blanks, quotes,
// backslashes or characters code page 936 lacks (Korean, emoji…) come back exactly. Every name is
// written and read in its shown form (net/display_text.h: an emoji as the emoji, "测试群🎉"); a
// name an earlier run wrote with the service's emoji markup reads as that form too. Entries with
// an empty name are not kept.
//
// They are read and written with the settings (settings_file.h: LoadSettingsFile,
// SaveSettingsFile).
//
// Threads: whichever thread owns the file object; no locks. No failure modes: a file without the
// sections gives empty lists.
#ifndef QUNBOT_ROBOT_FILES_SERVED_LISTS_FILE_H_
#define QUNBOT_ROBOT_FILES_SERVED_LISTS_FILE_H_

#include "robot/state/served_lists.h"

namespace qunbot {

class ProfileFile;

ServedLists LoadServedLists(const ProfileFile& file);
// Replaces the two sections (at the end of the file); other lines stay as they are.
void SaveServedLists(ProfileFile& file, const ServedLists& lists);

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_FILES_SERVED_LISTS_FILE_H_
