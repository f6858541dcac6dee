#include "robot/state/setting.h"

namespace qunbot {
namespace {

using K = SettingKind;
using S = Setting;

constexpr std::array<SettingSpec, kSettingCount> kTable = {{
    {S::kKeywordKick, "选择框_关键字踢人", "选择框3", K::kCheckBox, ""},
    {S::kFriendAccept, "选择框_好友", "选择框4", K::kCheckBox, ""},
    {S::kEveryNOn, "选择框_人数", "选择框5", K::kCheckBox, ""},
    {S::kBroadcastOn, "选择框_定时", "选择框6", K::kCheckBox, ""},
    {S::kPictureKick, "选择框_图片踢人", "选择框9", K::kCheckBox, ""},
    {S::kDoubleKick, "选择框_双踢", "选择框10", K::kCheckBox, ""},
    {S::kLinkKick, "选择框_链接踢人", "选择框11", K::kCheckBox, ""},
    {S::kCommandKick, "选择框_口令踢人", "选择框12", K::kCheckBox, ""},
    {S::kInviteForbid, "选择框_禁止", "选择框13", K::kCheckBox, ""},
    {S::kLengthKick, "选择框_踢人", "选择框14", K::kCheckBox, ""},
    {S::kQrCodeKick, "选择框_二维码踢人", "选择框15", K::kCheckBox, ""},
    {S::kWelcomeOn, "选择框_新人", "选择框16", K::kCheckBox, ""},
    {S::kFriendPicture, "编辑框_好友图片", "好友图片", K::kText, ""},
    {S::kFriendText, "编辑框_好友文字", "好友文字", K::kText, "谢谢添加我为好友！"},
    {S::kBroadcastPicture, "编辑框_定时图片", "定时图片", K::kText, ""},
    {S::kBroadcastText, "编辑框_定时文字", "定时文字", K::kText, ""},
    {S::kBroadcastMinutes, "编辑框_定时", "定时", K::kText, "2"},
    {S::kEveryN, "编辑框_人数", "人数", K::kText, "2"},
    {S::kEveryNPicture, "编辑框_人数图片", "人数图片", K::kText, ""},
    {S::kEveryNText, "编辑框_人数文字", "人数文字", K::kText, ""},
    {S::kWelcomePicture, "编辑框_新人图片", "新人图片", K::kText, ""},
    {S::kWelcomeText, "编辑框_新人文字", "新人文字", K::kText, ""},
    {S::kMemberFilter, "编辑框_群成员", "群成员", K::kText, ""},
    {S::kLengthLimit, "编辑框_字数", "字数", K::kText, "200"},
    {S::kNoticeText, "编辑框_违规", "违规", K::kText, "因违规被移除群聊"},
    {S::kKeywords, "编辑框2", "关键字", K::kKeywords, "招兼职\r\n招代理\r\n卖东西\r\n说脏话"},
    {S::kSmartReply, "选择框_智能回复", "", K::kCheckBox, ""},
    {S::kSearchText, "编辑框_搜索成员昵称", "", K::kText, ""},
}};

int IndexOf(Setting setting) {
  const int index = static_cast<int>(setting);
  return index >= 0 && index < kSettingCount ? index : -1;
}

const std::string& Empty() {
  static const std::string empty;
  return empty;
}

}  // namespace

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

Settings::Settings() {
  for (const SettingSpec& spec : kTable) texts_[IndexOf(spec.id)] = spec.initial;
}

bool Settings::On(Setting setting) const {
  const int index = IndexOf(setting);
  return index >= 0 && on_[index];
}

const std::string& Settings::Text(Setting setting) const {
  const int index = IndexOf(setting);
  return index >= 0 ? texts_[index] : Empty();
}

int Settings::Number(Setting setting) const { return LeadingNumber(Text(setting)); }

bool Settings::SetOn(Setting setting, bool on) {
  const int index = IndexOf(setting);
  if (index < 0 || on_[index] == on) return false;
  on_[index] = on;
  return true;
}

bool Settings::SetText(Setting setting, std::string text) {
  const int index = IndexOf(setting);
  if (index < 0 || texts_[index] == text) return false;
  texts_[index] = std::move(text);
  return true;
}

}  // namespace qunbot
