/*
 * Holds the settings table and the Settings value built on it. A row is found by its Setting's
 * numeric value, which IndexOf checks against the table size, while SettingOfControl scans the
 * rows by control name. Settings keeps the common values in arrays by that index and the groups'
 * own values in a map by group name, all behind one shared pointer. Each change replaces that
 * pointer with a fresh copy, so copies taken earlier keep what they held. A group read falls back
 * from the group's own value to the common one.
 */
#include "robot/state/setting.h"

namespace qunbot {
namespace {

using K = SettingKind;
using S = Setting;

constexpr bool kOwn = true;  // a group may have its own value
constexpr bool kCommon = false;

// SpecOf reads this table at the Setting's numeric value, and the constructor writes texts by
// spec.id, so each row must sit at its id's position in enum order. Settings that are not saved
// carry an empty key.
constexpr std::array<SettingSpec, kSettingCount> kTable = {{
    {S::kKeywordKick, "选择框_关键字踢人", "选择框3", K::kCheckBox, "", kOwn},
    {S::kFriendAccept, "选择框_好友", "选择框4", K::kCheckBox, "", kCommon},
    {S::kEveryNOn, "选择框_人数", "选择框5", K::kCheckBox, "", kOwn},
    {S::kBroadcastOn, "选择框_定时", "选择框6", K::kCheckBox, "", kCommon},
    {S::kPictureKick, "选择框_图片踢人", "选择框9", K::kCheckBox, "", kOwn},
    {S::kDoubleKick, "选择框_双踢", "选择框10", K::kCheckBox, "", kOwn},
    {S::kLinkKick, "选择框_链接踢人", "选择框11", K::kCheckBox, "", kOwn},
    {S::kCommandKick, "选择框_口令踢人", "选择框12", K::kCheckBox, "", kOwn},
    {S::kInviteForbid, "选择框_禁止", "选择框13", K::kCheckBox, "", kOwn},
    {S::kLengthKick, "选择框_踢人", "选择框14", K::kCheckBox, "", kOwn},
    {S::kQrCodeKick, "选择框_二维码踢人", "选择框15", K::kCheckBox, "", kOwn},
    {S::kWelcomeOn, "选择框_新人", "选择框16", K::kCheckBox, "", kOwn},
    {S::kFriendPicture, "编辑框_好友图片", "好友图片", K::kLine, "", kCommon},
    {S::kFriendText, "编辑框_好友文字", "好友文字", K::kLines, "谢谢添加我为好友！", kCommon},
    {S::kBroadcastPicture, "编辑框_定时图片", "定时图片", K::kLine, "", kCommon},
    {S::kBroadcastText, "编辑框_定时文字", "定时文字", K::kLines, "", kCommon},
    {S::kBroadcastMinutes, "编辑框_定时", "定时", K::kLine, "2", kCommon},
    {S::kEveryN, "编辑框_人数", "人数", K::kLine, "2", kOwn},
    {S::kEveryNPicture, "编辑框_人数图片", "人数图片", K::kLine, "", kOwn},
    {S::kEveryNText, "编辑框_人数文字", "人数文字", K::kLines, "", kOwn},
    {S::kWelcomePicture, "编辑框_新人图片", "新人图片", K::kLine, "", kOwn},
    {S::kWelcomeText, "编辑框_新人文字", "新人文字", K::kLines, "", kOwn},
    {S::kMemberFilter, "编辑框_群成员", "群成员", K::kLine, "", kCommon},
    {S::kLengthLimit, "编辑框_字数", "字数", K::kLine, "200", kOwn},
    {S::kNoticeText, "编辑框_违规", "违规", K::kLine, "因违规被移除群聊", kOwn},
    {S::kKeywords, "编辑框2", "关键字", K::kList, "招兼职\r\n招代理\r\n卖东西\r\n说脏话", kOwn},
    {S::kWarnings, "编辑框_警告次数", "警告次数", K::kLine, "0", kOwn},
    {S::kWhitelist, "编辑框_白名单", "白名单", K::kList, "", kOwn},
    {S::kBlacklistKick, "选择框_黑名单自动踢", "黑名单自动踢", K::kCheckBox, "", kOwn},
    {S::kFloodCount, "编辑框_刷屏条数", "刷屏条数", K::kLine, "", kOwn},
    {S::kFloodSeconds, "编辑框_刷屏秒数", "刷屏秒数", K::kLine, "", kOwn},
    {S::kSmartReply, "选择框_智能回复", "", K::kCheckBox, "", kCommon},
    {S::kSearchText, "编辑框_搜索成员昵称", "", K::kLine, "", kCommon},
}};

// Returns the enum's value as an index, or -1 for a value outside the table; every read and write
// below treats -1 as no setting.
int IndexOf(Setting setting) {
  const int index = static_cast<int>(setting);
  return index >= 0 && index < kSettingCount ? index : -1;
}

// A static empty text, so that Text can return a reference for an id outside the table.
const std::string& Empty() {
  static const std::string empty;
  return empty;
}

}  // namespace

// For " -12abc" it skips the blank, takes the sign and the digits 12, stops at 'a' and returns
// -12; "abc" and "" give 0. The value is capped at every digit, so a long run of digits never
// overflows the long long and ends as 2147483647, or its negative.
int LeadingNumber(const std::string& text) {
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos) return 0;
  const bool negative = text[i] == '-';
  if (text[i] == '-' || text[i] == '+') ++i;
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > 2147483647) value = 2147483647;
  }
  return static_cast<int>(negative ? -value : value);
}

const std::array<SettingSpec, kSettingCount>& SettingTable() { return kTable; }

// An id outside the table gets row 0's spec instead of failing.
const SettingSpec& SpecOf(Setting setting) {
  const int index = IndexOf(setting);
  return kTable[index < 0 ? 0 : index];
}

std::optional<Setting> SettingOfControl(const std::string& control) {
  for (const SettingSpec& spec : kTable) {
    if (control == spec.control) return spec.id;
  }
  return std::nullopt;
}

// Check boxes start false because the array is value-initialised. Every row's initial text is
// copied, so a check box's text is its empty initial.
Settings::Settings() : values_(std::make_shared<Values>()) {
  for (const SettingSpec& spec : kTable) values_->texts[IndexOf(spec.id)] = spec.initial;
}

// Always copies the current values into a new block and points this object at it, so copies
// sharing the old block are untouched. A reference returned earlier by Text on this object may
// point into the old block, which is freed here when no other copy holds it.
Settings::Values& Settings::Changing() {
  values_ = std::make_shared<Values>(*values_);
  return *values_;
}

bool Settings::On(Setting setting) const {
  const int index = IndexOf(setting);
  return index >= 0 && values_->on[index];
}

const std::string& Settings::Text(Setting setting) const {
  const int index = IndexOf(setting);
  return index >= 0 ? values_->texts[index] : Empty();
}

int Settings::Number(Setting setting) const { return LeadingNumber(Text(setting)); }

// Returning before Changing when nothing changes avoids copying every value.
bool Settings::SetOn(Setting setting, bool on) {
  const int index = IndexOf(setting);
  if (index < 0 || values_->on[index] == on) return false;
  Changing().on[index] = on;
  return true;
}

bool Settings::SetText(Setting setting, std::string text) {
  const int index = IndexOf(setting);
  if (index < 0 || values_->texts[index] == text) return false;
  Changing().texts[index] = std::move(text);
  return true;
}

const SettingValue* Settings::OwnValue(Setting setting, const std::string& group) const {
  // When the name is empty or no group has values of its own, it answers without a map lookup.
  if (group.empty() || values_->groups.empty()) return nullptr;
  const auto values = values_->groups.find(group);
  if (values == values_->groups.end()) return nullptr;
  const auto value = values->second.find(setting);
  return value == values->second.end() ? nullptr : &value->second;
}

bool Settings::On(Setting setting, const std::string& group) const {
  const SettingValue* own = OwnValue(setting, group);
  return own != nullptr ? own->on : On(setting);
}

const std::string& Settings::Text(Setting setting, const std::string& group) const {
  const SettingValue* own = OwnValue(setting, group);
  return own != nullptr ? own->text : Text(setting);
}

int Settings::Number(Setting setting, const std::string& group) const {
  return LeadingNumber(Text(setting, group));
}

const GroupValues* Settings::Own(const std::string& group) const {
  const auto values = values_->groups.find(group);
  return values == values_->groups.end() ? nullptr : &values->second;
}

std::vector<std::string> Settings::GroupsWithOwnValues() const {
  std::vector<std::string> names;
  for (const auto& [name, values] : values_->groups) names.push_back(name);
  return names;
}

// A missing own value is created even when `on` equals the common value, so a group can keep its
// own unticked box under a ticked common one. The new entry's text stays empty.
bool Settings::SetOwnOn(const std::string& group, Setting setting, bool on) {
  if (group.empty() || IndexOf(setting) < 0 || !SpecOf(setting).perGroup) return false;
  const SettingValue* own = OwnValue(setting, group);
  if (own != nullptr && own->on == on) return false;
  Changing().groups[group][setting].on = on;
  return true;
}

bool Settings::SetOwnText(const std::string& group, Setting setting, std::string text) {
  if (group.empty() || IndexOf(setting) < 0 || !SpecOf(setting).perGroup) return false;
  const SettingValue* own = OwnValue(setting, group);
  if (own != nullptr && own->text == text) return false;
  Changing().groups[group][setting].text = std::move(text);
  return true;
}

// Removing a group's last own value also removes the group's entry. This keeps `groups` free of
// empty maps, so GroupsWithOwnValues lists only groups that still have an own value.
bool Settings::ClearOwn(const std::string& group, Setting setting) {
  if (OwnValue(setting, group) == nullptr) return false;
  std::map<std::string, GroupValues>& groups = Changing().groups;
  const auto values = groups.find(group);
  values->second.erase(setting);
  if (values->second.empty()) groups.erase(values);
  return true;
}

}  // namespace qunbot
