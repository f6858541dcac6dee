// The operator's settings: one table that names each setting once — its control in the window,
// its key in `配置.ini`, its kind, the value the form starts with, and whether a group may have a
// value of its own — and Settings, their values.
//
// The table is shared by the window's form (control names, kinds, initial texts), the settings
// file (keys, kinds, load and save order), the web console (kinds, which settings a group may set)
// and the rules (typed reads by Setting). Rows come in the settings file's order; the rows after
// kSavedSettingCount are settings that are not saved.
//
// Settings holds the common values (what the window's form shows) and, as a layer over them, the
// values of single groups, by group name (群名称: user names change at every login, names do
// not). A group's value is its own where it has one and the common one elsewhere; only settings
// the table marks `perGroup` take a group's own value.
//
// Texts are local text like every text of the core; check boxes hold true/false.
// Settings is a plain value: copy it freely (copies share the values until one of them changes,
// so the snapshot the rules take for each message copies no text); not thread-safe by itself (the
// robot's model guards its copy). No failure modes: an id outside the table reads as unticked /
// empty text.
#ifndef QUNBOT_ROBOT_STATE_SETTING_H_
#define QUNBOT_ROBOT_STATE_SETTING_H_

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qunbot {

// kCheckBox: a check box. kLine: a one-line text box. kLines: a multi-line text box (a message;
// lines end in "\r\n"). kList: a multi-line box of entries, one per line, kept in 配置.ini as
// "entry----entry----" (the keyword list's form).
enum class SettingKind { kCheckBox, kLine, kLines, kList };

inline bool IsMultiLine(SettingKind kind) { return kind == SettingKind::kLines || kind == SettingKind::kList; }

enum class Setting : int {
  // Saved, in the settings file's order.
  kKeywordKick,      // 选择框_关键字踢人 / 选择框3
  kFriendAccept,     // 选择框_好友 / 选择框4
  kEveryNOn,         // 选择框_人数 / 选择框5
  kBroadcastOn,      // 选择框_定时 / 选择框6
  kPictureKick,      // 选择框_图片踢人 / 选择框9
  kDoubleKick,       // 选择框_双踢 / 选择框10
  kLinkKick,         // 选择框_链接踢人 / 选择框11
  kCommandKick,      // 选择框_口令踢人 / 选择框12
  kInviteForbid,     // 选择框_禁止 / 选择框13
  kLengthKick,       // 选择框_踢人 / 选择框14
  kQrCodeKick,       // 选择框_二维码踢人 / 选择框15
  kWelcomeOn,        // 选择框_新人 / 选择框16
  kFriendPicture,    // 编辑框_好友图片 / 好友图片
  kFriendText,       // 编辑框_好友文字 / 好友文字
  kBroadcastPicture, // 编辑框_定时图片 / 定时图片
  kBroadcastText,    // 编辑框_定时文字 / 定时文字
  kBroadcastMinutes, // 编辑框_定时 / 定时
  kEveryN,           // 编辑框_人数 / 人数
  kEveryNPicture,    // 编辑框_人数图片 / 人数图片
  kEveryNText,       // 编辑框_人数文字 / 人数文字
  kWelcomePicture,   // 编辑框_新人图片 / 新人图片
  kWelcomeText,      // 编辑框_新人文字 / 新人文字
  kMemberFilter,     // 编辑框_群成员 / 群成员
  kLengthLimit,      // 编辑框_字数 / 字数
  kNoticeText,       // 编辑框_违规 / 违规
  kKeywords,         // 编辑框2 / 关键字
  kWarnings,         // 编辑框_警告次数 / 警告次数: warnings before a removal (0: none)
  kWhitelist,        // 编辑框_白名单 / 白名单: member names no removal rule touches
  kBlacklistKick,    // 选择框_黑名单自动踢 / 黑名单自动踢
  kFloodCount,       // 编辑框_刷屏条数 / 刷屏条数
  kFloodSeconds,     // 编辑框_刷屏秒数 / 刷屏秒数
  // Not saved.
  kSmartReply,       // 选择框_智能回复
  kSearchText,       // 编辑框_搜索成员昵称
};

inline constexpr int kSavedSettingCount = static_cast<int>(Setting::kFloodSeconds) + 1;
inline constexpr int kSettingCount = static_cast<int>(Setting::kSearchText) + 1;

struct SettingSpec {
  Setting id;
  const char* control;  // the window control's name
  const char* key;      // section and key in 配置.ini; "" for a setting that is not saved
  SettingKind kind;
  const char* initial;  // the form's initial text ("" for every check box: unticked)
  bool perGroup;        // a group may have a value of its own
};

// Every setting, in the settings file's order (then the unsaved ones).
const std::array<SettingSpec, kSettingCount>& SettingTable();
const SettingSpec& SpecOf(Setting setting);
// The setting a control holds; nullopt for a control that holds none.
std::optional<Setting> SettingOfControl(const std::string& control);

// The leading decimal number of a text (blanks and a sign before it allowed); 0 when there is none.
// Clamped to the 32-bit range.
int LeadingNumber(const std::string& text);

// One setting's value: `on` for a check box, `text` for the others.
struct SettingValue {
  bool on = false;
  std::string text;
  bool operator==(const SettingValue&) const = default;
};

// The values one group has of its own, by setting.
using GroupValues = std::map<Setting, SettingValue>;

class Settings {
 public:
  // Every setting as the form makes it: initial texts, every check box unticked; no group values.
  Settings();

  // --- The common values ---
  bool On(Setting setting) const;
  const std::string& Text(Setting setting) const;
  // LeadingNumber of a text setting.
  int Number(Setting setting) const;
  // True when the value changed.
  bool SetOn(Setting setting, bool on);
  bool SetText(Setting setting, std::string text);

  // --- This group's values: its own where it has one, else the common one ---
  bool On(Setting setting, const std::string& group) const;
  const std::string& Text(Setting setting, const std::string& group) const;
  int Number(Setting setting, const std::string& group) const;

  // --- A group's own values ---
  // The group's own values (null when it has none).
  const GroupValues* Own(const std::string& group) const;
  // Names of the groups that have values of their own, in name order.
  std::vector<std::string> GroupsWithOwnValues() const;
  // Sets the group's own value; false when unchanged, or when the setting takes no group value
  // or the group name is empty.
  bool SetOwnOn(const std::string& group, Setting setting, bool on);
  bool SetOwnText(const std::string& group, Setting setting, std::string text);
  // Drops the group's own value of `setting` (the common one counts again); false when it had none.
  bool ClearOwn(const std::string& group, Setting setting);

  bool operator==(const Settings& other) const { return *values_ == *other.values_; }

 private:
  struct Values {
    std::array<bool, kSettingCount> on{};
    std::array<std::string, kSettingCount> texts;
    std::map<std::string, GroupValues> groups;  // only groups with at least one own value
    bool operator==(const Values&) const = default;
  };
  const SettingValue* OwnValue(Setting setting, const std::string& group) const;
  // The values about to change, no longer shared with any other copy.
  Values& Changing();

  std::shared_ptr<Values> values_;  // shared by copies; never changed while shared
};

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_STATE_SETTING_H_
