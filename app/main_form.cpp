#include "app/main_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>

#include "app/legend_label.h"
#include "app/picture_box.h"
#include "app/tab_control.h"
#include "robot/state/robot_state.h"
#include "ui/qt_text.h"
#include "ui/report_list.h"

namespace qunbot {
namespace {

using K = ControlKind;
using S = Setting;

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// A setting's control: its name, its kind and a text box's initial text come from the settings
// table.
FormControl SettingControl(Setting setting, const QString& container, QRect geometry, const QString& caption = {}) {
  const SettingSpec& spec = SpecOf(setting);
  const ControlKind kind = spec.kind == SettingKind::kCheckBox ? K::kCheck
                           : IsMultiLine(spec.kind)            ? K::kMultiEdit
                                                               : K::kEdit;
  return {kind, FromLocal(spec.control), container, geometry,
          kind == K::kCheck ? caption : ToWidgetLines(FromLocal(spec.initial))};
}

const QString kTab3Page = U("选择夹3/");

QVector<FormControl> MakeControls() {
  const QString kick = U("分组框6");
  const QString friendPage = U("选择夹2/加好友验证");
  const QString timedPage = U("选择夹2/群定时消息");
  const QString countPage = U("选择夹2/群人数消息");
  const QString newPage = U("选择夹2/新人入群消息");
  const QString rulesPage = U("选择夹2/警告与名单");
  return {
      {K::kWebView, U("超文本浏览框3"), {}, {0, 0, 688, 88}, {}},
      {K::kTabs, U("选择夹3"), {}, {0, 87, 688, 522}, {}},
      {K::kPicture, U("图片框_code"), kTab3Page, {18, 8, 200, 200}, {}},
      {K::kMultiEdit, U("编辑框_jilu"), kTab3Page, {8, 328, 222, 162}, {}},
      {K::kLabel, U("透明标签7"), kTab3Page, {50, 210, 128, 40}, U("手机指令")},
      {K::kLabel, U("透明标签5"), kTab3Page, {35, 236, 88, 72}, U("\n1.邀请查询\n\n2.邀请排行\n\n3.@昵称踢")},
      {K::kLabel, U("透明标签6"), kTab3Page, {107, 236, 120, 72},
       U("\n（群成员发口令）\n\n（群成员发口令）\n\n（管理员发口令）")},
      {K::kGroupBox, kick, kTab3Page, {234, 324, 448, 162}, U("踢广告")},
      {K::kTabs, U("选择夹2"), kTab3Page, {234, 222, 448, 96}, U("加好友验证|群定时消息|群人数消息|新人入群消息|警告与名单")},
      {K::kTabs, U("选择夹1"), kTab3Page, {234, 2, 443, 216}, U("微信群|群成员|管理员|移除记录|黑名单")},
      {K::kGroupBox, U("分组框5"), {}, {8, 592, 680, 72}, U("公告")},
      {K::kMultiEdit, U("编辑框_公告"), U("分组框5"), {8, 16, 664, 48}, {}},
      // The connection's state, below every control of the form.
      {K::kLabel, U("标签_连接状态"), {}, {8, 668, 680, 20}, U("连接状态：未登录")},
      // The invitation chart's dialog, below the status line.
      {K::kButton, U("按钮_邀请图表"), {}, {8, 692, 96, 24}, U("邀请图表")},
      {K::kButton, U("按钮_日常工作"), {}, {8, 720, 96, 24}, U("日常工作")},  // the dialog 日常工作
      // Whose settings the form shows and edits: every group's (the common ones) or one group's own.
      {K::kLabel, U("标签_设置对象"), {}, {116, 696, 64, 20}, U("设置对象：")},
      {K::kCombo, U("组合框_设置对象"), {}, {180, 692, 220, 24}, U("所有群（共同设置）")},
      {K::kButton, U("按钮_清除群设置"), {}, {408, 692, 112, 24}, U("清除本群的设置")},
      // What is wrong with the database, beside it while it lasts.
      {K::kButton, U("按钮_群统计"), {}, {528, 692, 80, 24}, U("统计与导出")},
      {K::kLabel, U("标签_数据库状态"), {}, {612, 692, 80, 24}, {}},
      // The moderation settings ("踢广告").
      {K::kLabel, U("透明标签1"), kick, {13, 18, 177, 16}, U("含以下词语秒踢，踢人发送提示")},
      SettingControl(S::kKeywords, kick, {10, 42, 300, 52}),
      SettingControl(S::kNoticeText, kick, {213, 14, 113, 24}),
      {K::kLabel, U("标签2"), kick, {336, 14, 53, 21}, U("字数限制：")},
      SettingControl(S::kLengthLimit, kick, {402, 11, 40, 24}),
      {K::kLabel, U("标签1"), kick, {331, 38, 64, 24}, U("成员名：")},
      SettingControl(S::kMemberFilter, kick, {328, 65, 102, 24}),
      SettingControl(S::kInviteForbid, kick, {9, 100, 119, 18}, U("非管理员拉人秒踢")),
      SettingControl(S::kKeywordKick, kick, {135, 102, 84, 16}, U("关键字秒踢")),
      SettingControl(S::kLinkKick, kick, {224, 100, 88, 18}, U("发链接秒踢")),
      SettingControl(S::kPictureKick, kick, {329, 100, 91, 18}, U("发图片秒踢")),
      SettingControl(S::kCommandKick, kick, {9, 126, 114, 18}, U("命令踢人@昵称踢")),
      SettingControl(S::kDoubleKick, kick, {136, 126, 58, 18}, U("双踢")),
      SettingControl(S::kLengthKick, kick, {224, 128, 109, 16}, U("防炸群字数踢人")),
      SettingControl(S::kQrCodeKick, kick, {331, 128, 91, 18}, U("二维码秒踢")),
      // The message settings.
      SettingControl(S::kFriendAccept, friendPage, {8, 26, 158, 24}, U("自动同意并发送以下消息")),
      {K::kLabel, U("透明标签2"), friendPage, {231, 26, 55, 24}, U("图片名称")},
      SettingControl(S::kFriendPicture, friendPage, {309, 26, 56, 24}),
      SettingControl(S::kFriendText, friendPage, {8, 52, 424, 40}),
      SettingControl(S::kSmartReply, friendPage, {375, 28, 70, 18}, U("智能回复")),
      SettingControl(S::kBroadcastOn, timedPage, {8, 26, 200, 24}, U("设定      分自动发送以下消息")),
      SettingControl(S::kBroadcastMinutes, timedPage, {50, 24, 32, 24}),
      {K::kLabel, U("透明标签8"), timedPage, {231, 26, 64, 24}, U("图片名称")},
      SettingControl(S::kBroadcastPicture, timedPage, {309, 26, 56, 24}),
      SettingControl(S::kBroadcastText, timedPage, {8, 52, 432, 40}),
      SettingControl(S::kEveryNOn, countPage, {8, 27, 200, 24}, U("每进      人自动发送以下消息")),
      SettingControl(S::kEveryN, countPage, {50, 25, 32, 24}),
      {K::kLabel, U("透明标签9"), countPage, {231, 27, 64, 24}, U("图片名称")},
      SettingControl(S::kEveryNPicture, countPage, {309, 27, 56, 24}),
      SettingControl(S::kEveryNText, countPage, {8, 53, 432, 40}),
      SettingControl(S::kWelcomeOn, newPage, {8, 26, 200, 24}, U("新人入群自动发送以下消息")),
      {K::kLabel, U("透明标签10"), newPage, {231, 26, 64, 24}, U("图片名称")},
      SettingControl(S::kWelcomePicture, newPage, {309, 26, 56, 24}),
      SettingControl(S::kWelcomeText, newPage, {8, 52, 432, 40}),
      // Warnings, flooding and the two lists.
      {K::kLabel, U("标签_警告次数"), rulesPage, {8, 28, 52, 20}, U("警告次数")},
      SettingControl(S::kWarnings, rulesPage, {60, 25, 32, 24}),
      {K::kLabel, U("标签_刷屏"), rulesPage, {100, 28, 64, 20}, U("刷屏：超过")},
      SettingControl(S::kFloodCount, rulesPage, {164, 25, 32, 24}),
      {K::kLabel, U("标签_刷屏条数"), rulesPage, {198, 28, 20, 20}, U("条/")},
      SettingControl(S::kFloodSeconds, rulesPage, {218, 25, 32, 24}),
      {K::kLabel, U("标签_刷屏秒数"), rulesPage, {252, 28, 20, 20}, U("秒")},
      SettingControl(S::kBlacklistKick, rulesPage, {300, 27, 120, 20}, U("黑名单自动踢")),
      {K::kLabel, U("标签_白名单"), rulesPage, {8, 56, 44, 20}, U("白名单")},
      SettingControl(S::kWhitelist, rulesPage, {52, 52, 388, 40}),
      // The three lists.
      {K::kGroupBox, U("分组框4"), U("选择夹1/微信群"), {1, 24, 440, 187}, {}},
      {K::kList, FromLocal(ListName(RobotList::kGroups)), U("分组框4"), {11, 12, 421, 172},
       U("序号:40|群名称:100|username:140|总邀请:70|计次邀请:70")},
      {K::kGroupBox, U("分组框3"), U("选择夹1/群成员"), {1, 21, 442, 193}, {}},
      {K::kList, FromLocal(ListName(RobotList::kMembers)), U("分组框3"), {8, 15, 419, 147},
       U("序号:40|昵称:50|群昵称:60|username:80|邀请统计:70|微信群:60|群id:50")},
      {K::kLabel, U("标签3"), U("分组框3"), {60, 170, 41, 13}, U("昵称：")},
      SettingControl(S::kSearchText, U("分组框3"), {102, 165, 96, 24}),
      {K::kButton, U("按钮1"), U("分组框3"), {205, 165, 64, 24}, U("搜索")},
      {K::kGroupBox, U("分组框1"), U("选择夹1/管理员"), {1, 22, 440, 192}, {}},
      {K::kList, FromLocal(ListName(RobotList::kAdmins)), U("分组框1"), {10, 14, 422, 170},
       U("序号:40|所在群:80|群id:80|群昵称:100|id:80")},
      {K::kGroupBox, U("分组框_移除记录"), U("选择夹1/移除记录"), {1, 22, 440, 192}, {}},
      {K::kList, FromLocal(ListName(RobotList::kRemovals)), U("分组框_移除记录"), {10, 14, 422, 170},
       U("时间:120|微信群:70|群成员:70|规则:90|消息:120")},
      {K::kGroupBox, U("分组框_黑名单"), U("选择夹1/黑名单"), {1, 22, 440, 192}, {}},
      {K::kList, FromLocal(ListName(RobotList::kBlacklist)), U("分组框_黑名单"), {10, 14, 422, 144},
       U("序号:40|微信群:70|群成员:70|昵称:60|原因:90|时间:120")},
      {K::kButton, U("按钮_移出黑名单"), U("分组框_黑名单"), {10, 162, 96, 24}, U("移出黑名单")},
  };
}

QVector<ListColumn> ParseColumns(const QString& text) {
  QVector<ListColumn> columns;
  for (const QString& column : text.split(QLatin1Char('|'))) {
    const int colon = column.lastIndexOf(QLatin1Char(':'));
    columns.push_back({column.left(colon), column.mid(colon + 1).toInt()});
  }
  return columns;
}

const char kAnnouncement[] =
    "<p style='margin:6px'><b>云雀淘客微信群机器人 1.3</b><br>"
    "用手机微信扫描左侧二维码登录；勾选「微信群」列表中的群，机器人即在这些群里工作。</p>";

QWidget* MakeTabs(const FormControl& control, QWidget* parent) {
  const QStringList titles = control.text.isEmpty() ? QStringList{QString()} : control.text.split(QLatin1Char('|'));
  auto* tabs = new TabControl(titles, parent);
  for (int i = 0; i < titles.size(); ++i) tabs->Page(i)->setObjectName(TabPageName(control.name, titles[i]));
  return tabs;
}

QWidget* MakeControl(const FormControl& control, QWidget* parent) {
  switch (control.kind) {
    case K::kWebView: {
      auto* view = new QTextBrowser(parent);
      view->setHtml(QString::fromUtf8(kAnnouncement));
      return view;
    }
    case K::kTabs: return MakeTabs(control, parent);
    case K::kPicture: return new PictureBox(parent);
    case K::kMultiEdit: {
      auto* edit = new QPlainTextEdit(parent);
      edit->setPlainText(control.text);
      return edit;
    }
    case K::kEdit: return new QLineEdit(control.text, parent);
    case K::kLabel: {
      // The command legend's lines are spaced to fit its height.
      if (control.text.contains(QLatin1Char('\n'))) return new LegendLabel(control.text, parent);
      auto* label = new QLabel(control.text, parent);  // static text: from the top, wrapped
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      label->setWordWrap(true);
      return label;
    }
    case K::kGroupBox: return new QGroupBox(control.text, parent);
    case K::kCheck: return new QCheckBox(control.text, parent);
    case K::kButton: return new QPushButton(control.text, parent);
    case K::kList: return new ReportList(ParseColumns(control.text), parent);
    case K::kCombo: {
      auto* combo = new QComboBox(parent);
      combo->addItem(control.text, QString());
      return combo;
    }
  }
  return nullptr;
}

}  // namespace

const QVector<FormControl>& MainFormControls() {
  static const QVector<FormControl> controls = MakeControls();
  return controls;
}

QString TabPageName(const QString& tab, const QString& title) { return tab + QLatin1Char('/') + title; }

void BuildMainForm(QWidget* window) {
  for (const FormControl& control : MainFormControls()) {
    QWidget* parent = control.container.isEmpty() ? window : window->findChild<QWidget*>(control.container);
    if (parent == nullptr) parent = window;
    QWidget* widget = MakeControl(control, parent);
    widget->setObjectName(control.name);
    widget->setGeometry(control.geometry);
  }
}

}  // namespace qunbot
