/*
 * Describes the main window as a table of controls (kind, object name, container, text) and builds
 * it in two phases: MakeControls creates the widgets of the window and of each tab control's first
 * page, each parented to its named container and named after its entry, then FormLayout finds them
 * by name and arranges them. The tab pages after the first are listed by LaterFormPages and made
 * only when BuildFormPage is called for them. Object names link the table, the widget creation and
 * the layout, so a renamed control must change in both places.
 */
#include "app/main_form.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "app/form_style.h"
#include "app/gap_check_box.h"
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
FormControl SettingControl(Setting setting, const QString& container, const QString& caption = {}) {
  // A check box keeps the caption passed here and gets no initial text; a line or multi-line box
  // takes the spec's initial value, converted to the widget's line form.
  const SettingSpec& spec = SpecOf(setting);
  const ControlKind kind = spec.kind == SettingKind::kCheckBox ? K::kCheck
                           : IsMultiLine(spec.kind)            ? K::kMultiEdit
                                                               : K::kEdit;
  return {kind, FromLocal(spec.control), container, kind == K::kCheck ? caption : ToWidgetLines(FromLocal(spec.initial))};
}

// The main page is the single untitled page of 选择夹3: its entry has no text, so MakeTabs gives it
// one page with an empty title, named "选择夹3/".
const QString kTab3Page = U("选择夹3/");

// Order matters: MakeControls creates the entries in table order and looks each container up by
// name, so a container has to come before everything it holds.
QVector<FormControl> MakeControls() {
  const QString kick = U("分组框6");
  const QString friendPage = U("选择夹2/加好友验证");
  const QString timedPage = U("选择夹2/群定时消息");
  const QString countPage = U("选择夹2/群人数消息");
  const QString newPage = U("选择夹2/新人入群消息");
  const QString rulesPage = U("选择夹2/警告与名单");
  // What `text` holds depends on the kind: titles separated by "|" for tabs, "title:width" columns
  // for lists, a caption for labels, buttons, boxes and check boxes.
  return {
      {K::kWebView, U("超文本浏览框3"), {}, {}},
      {K::kTabs, U("选择夹3"), {}, {}},
      {K::kPicture, U("图片框_code"), kTab3Page, {}},
      {K::kMultiEdit, U("编辑框_jilu"), kTab3Page, {}},
      {K::kLabel, U("透明标签7"), kTab3Page, U("手机指令")},
      {K::kLabel, U("透明标签5"), kTab3Page, U("\n1.邀请查询\n\n2.邀请排行\n\n3.@昵称踢")},
      {K::kLabel, U("透明标签6"), kTab3Page, U("\n（群成员发口令）\n\n（群成员发口令）\n\n（管理员发口令）")},
      {K::kGroupBox, kick, kTab3Page, U("踢广告")},
      {K::kTabs, U("选择夹2"), kTab3Page, U("加好友验证|群定时消息|群人数消息|新人入群消息|警告与名单")},
      {K::kTabs, U("选择夹1"), kTab3Page, U("微信群|群成员|管理员|移除记录|黑名单")},
      {K::kGroupBox, U("分组框5"), {}, U("公告")},
      {K::kMultiEdit, U("编辑框_公告"), U("分组框5"), {}},
      // The connection's state, below every control of the form.
      {K::kLabel, U("标签_连接状态"), {}, U("连接状态：未登录")},
      // The invitation chart's dialog, below the status line.
      {K::kButton, U("按钮_邀请图表"), {}, U("邀请图表")},
      {K::kButton, U("按钮_日常工作"), {}, U("日常工作")},  // the dialog 日常工作, on a row of its own
      // Whose settings the form shows and edits: every group's (the common ones) or one group's own.
      {K::kLabel, U("标签_设置对象"), {}, U("设置对象：")},
      {K::kCombo, U("组合框_设置对象"), {}, U("所有群（共同设置）")},
      {K::kButton, U("按钮_清除群设置"), {}, U("清除本群的设置")},
      // What is wrong with the database, beside it while it lasts.
      {K::kButton, U("按钮_群统计"), {}, U("统计与导出")},
      {K::kLabel, U("标签_数据库状态"), {}, {}},
      // The moderation settings ("踢广告").
      {K::kLabel, U("透明标签1"), kick, U("含以下词语秒踢，踢人发送提示")},
      SettingControl(S::kKeywords, kick),
      SettingControl(S::kNoticeText, kick),
      {K::kLabel, U("标签2"), kick, U("字数限制：")},
      SettingControl(S::kLengthLimit, kick),
      {K::kLabel, U("标签1"), kick, U("成员名：")},
      SettingControl(S::kMemberFilter, kick),
      SettingControl(S::kInviteForbid, kick, U("非管理员拉人秒踢")),
      SettingControl(S::kKeywordKick, kick, U("关键字秒踢")),
      SettingControl(S::kLinkKick, kick, U("发链接秒踢")),
      SettingControl(S::kPictureKick, kick, U("发图片秒踢")),
      SettingControl(S::kCommandKick, kick, U("命令踢人@昵称踢")),
      SettingControl(S::kDoubleKick, kick, U("双踢")),
      SettingControl(S::kLengthKick, kick, U("防炸群字数踢人")),
      SettingControl(S::kQrCodeKick, kick, U("二维码秒踢")),
      // The message settings.
      SettingControl(S::kFriendAccept, friendPage, U("自动同意并发送以下消息")),
      {K::kLabel, U("透明标签2"), friendPage, U("图片名称")},
      SettingControl(S::kFriendPicture, friendPage),
      SettingControl(S::kFriendText, friendPage),
      SettingControl(S::kSmartReply, friendPage, U("智能回复")),
      SettingControl(S::kBroadcastOn, timedPage, U("设定      分自动发送以下消息")),
      SettingControl(S::kBroadcastMinutes, timedPage),
      {K::kLabel, U("透明标签8"), timedPage, U("图片名称")},
      SettingControl(S::kBroadcastPicture, timedPage),
      SettingControl(S::kBroadcastText, timedPage),
      SettingControl(S::kEveryNOn, countPage, U("每进      人自动发送以下消息")),
      SettingControl(S::kEveryN, countPage),
      {K::kLabel, U("透明标签9"), countPage, U("图片名称")},
      SettingControl(S::kEveryNPicture, countPage),
      SettingControl(S::kEveryNText, countPage),
      SettingControl(S::kWelcomeOn, newPage, U("新人入群自动发送以下消息")),
      {K::kLabel, U("透明标签10"), newPage, U("图片名称")},
      SettingControl(S::kWelcomePicture, newPage),
      SettingControl(S::kWelcomeText, newPage),
      // Warnings, flooding and the two lists.
      {K::kLabel, U("标签_警告次数"), rulesPage, U("警告次数")},
      SettingControl(S::kWarnings, rulesPage),
      {K::kLabel, U("标签_刷屏"), rulesPage, U("刷屏：超过")},
      SettingControl(S::kFloodCount, rulesPage),
      {K::kLabel, U("标签_刷屏条数"), rulesPage, U("条/")},
      SettingControl(S::kFloodSeconds, rulesPage),
      {K::kLabel, U("标签_刷屏秒数"), rulesPage, U("秒")},
      SettingControl(S::kBlacklistKick, rulesPage, U("黑名单自动踢")),
      {K::kLabel, U("标签_白名单"), rulesPage, U("白名单")},
      SettingControl(S::kWhitelist, rulesPage),
      // The lists, each with a line naming its gestures.
      {K::kGroupBox, U("分组框4"), U("选择夹1/微信群"), {}},
      {K::kList, FromLocal(ListName(RobotList::kGroups)), U("分组框4"),
       U("序号:40|群名称:100|用户名:140|总邀请:70|计次邀请:70")},
      {K::kButton, U("按钮_载入成员"), U("分组框4"), U("载入成员")},
      {K::kLabel, U("标签_群提示"), U("分组框4"), U("双击群（或选中后按此按钮）列出它的成员")},
      {K::kGroupBox, U("分组框3"), U("选择夹1/群成员"), {}},
      {K::kList, FromLocal(ListName(RobotList::kMembers)), U("分组框3"),
       U("序号:40|昵称:50|群昵称:60|用户名:80|邀请统计:70|微信群:60|群用户名:50")},
      {K::kLabel, U("标签3"), U("分组框3"), U("昵称：")},
      SettingControl(S::kSearchText, U("分组框3")),
      {K::kButton, U("按钮1"), U("分组框3"), U("搜索")},
      {K::kLabel, U("标签_成员提示"), U("分组框3"), U("右键点击成员：管理员、踢人、明细等")},
      {K::kGroupBox, U("分组框1"), U("选择夹1/管理员"), {}},
      {K::kList, FromLocal(ListName(RobotList::kAdmins)), U("分组框1"), U("序号:40|所在群:80|群用户名:80|群昵称:100|用户名:80")},
      {K::kGroupBox, U("分组框_移除记录"), U("选择夹1/移除记录"), {}},
      {K::kList, FromLocal(ListName(RobotList::kRemovals)), U("分组框_移除记录"), U("时间:120|微信群:70|群成员:70|规则:90|消息:120")},
      {K::kGroupBox, U("分组框_黑名单"), U("选择夹1/黑名单"), {}},
      {K::kList, FromLocal(ListName(RobotList::kBlacklist)), U("分组框_黑名单"),
       U("序号:40|微信群:70|群成员:70|昵称:60|原因:90|时间:120")},
      {K::kButton, U("按钮_移出黑名单"), U("分组框_黑名单"), U("移出黑名单")},
  };
}

// Splits "序号:40|群名称:100" into (序号, 40) and (群名称, 100); splitting at the last colon lets a title
// hold a colon. A part without a colon becomes the whole title with width 0, since left(-1)
// returns the whole string and the number does not parse.
QVector<ListColumn> ParseColumns(const QString& text) {
  QVector<ListColumn> columns;
  for (const QString& column : text.split(QLatin1Char('|'))) {
    const int colon = column.lastIndexOf(QLatin1Char(':'));
    columns.push_back({column.left(colon), column.mid(colon + 1).toInt()});
  }
  return columns;
}

// The title in colour, not in bold (a bold face would load the CJK font's bold file for it).
const char kAnnouncement[] =
    "<p style='margin:6px'><span style='color:#1a7f37'>云雀淘客微信群机器人 1.3</span><br>"
    "用手机微信扫描左侧二维码登录；勾选「微信群」列表中的群，机器人即在这些群里工作。</p>";

QWidget* MakeTabs(const FormControl& control, QWidget* parent) {
  // An empty text still gives one page with an empty title.
  const QStringList titles = control.text.isEmpty() ? QStringList{QString()} : control.text.split(QLatin1Char('|'));
  auto* tabs = new TabControl(titles, parent);
  // Each page is named "tab/title", so the table can name it as a container and BuildFormPage can
  // find it.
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
      auto* label = new QLabel(control.text, parent);  // static text, from the top
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      return label;
    }
    case K::kGroupBox: {
      auto* box = new QGroupBox(control.text, parent);
      box->setStyle(FormStyle::Instance());  // its frame drawn without loading image plugins
      return box;
    }
    case K::kCheck: return new GapCheckBox(control.text, parent);
    case K::kButton: return new QPushButton(control.text, parent);
    case K::kList: {
      // ReportList takes the table's widths; the loop below only widens a column whose title would
      // not fit.
      auto* list = new ReportList(ParseColumns(control.text), parent);
      // Every title fits its column; the last column takes what room is left.
      QHeaderView* header = list->header();
      // The room a title needs beyond its text: the header margin on both sides plus 8 pixels;
      // with a margin of 4, a title 56 pixels wide needs 72.
      const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 8;
      for (int c = 0; c < list->columnCount(); ++c) {
        const int title = header->fontMetrics().horizontalAdvance(list->headerItem()->text(c)) + margin;
        list->setColumnWidth(c, std::max(list->columnWidth(c), title));
      }
      header->setStretchLastSection(true);
      return list;
    }
    case K::kCombo: {
      auto* combo = new QComboBox(parent);
      // The first item's data is an empty string.
      combo->addItem(control.text, QString());
      return combo;
    }
  }
  return nullptr;
}

// The layout, by control name.
class FormLayout {
 public:
  // metrics_ keeps the window's font as it is at construction, so the font must be set before the
  // layout is built.
  explicit FormLayout(QWidget* window) : window_(window), metrics_(window->font()) {}

  // The window and the first page of every tab control.
  void Build() {
    LayOutWindow();
    LayOutMainPage();
    LayOutKickBox();
    // Only first pages are laid out here; each later page is laid out through LayOutPage when
    // BuildFormPage makes its controls.
    LayOutPage(U("选择夹2/加好友验证"));
    LayOutPage(U("选择夹1/微信群"));
  }

  // One tab page, once its controls exist.
  void LayOutPage(const QString& page) {
    // `name` holds the UTF-8 bytes that `p` points into for the whole call, while MessagePage and
    // ListPage pass `p` to W.
    const QByteArray name = page.toUtf8();
    const char* p = name.constData();
    // A page name not matched by any branch gets no layout, so a new page in the table needs a
    // branch here.
    if (page == U("选择夹2/加好友验证")) {
      MessagePage(p, "选择框_好友", nullptr, "透明标签2", "编辑框_好友图片", "编辑框_好友文字", "选择框_智能回复");
    } else if (page == U("选择夹2/群定时消息")) {
      MessagePage(p, "选择框_定时", "编辑框_定时", "透明标签8", "编辑框_定时图片", "编辑框_定时文字");
    } else if (page == U("选择夹2/群人数消息")) {
      MessagePage(p, "选择框_人数", "编辑框_人数", "透明标签9", "编辑框_人数图片", "编辑框_人数文字");
    } else if (page == U("选择夹2/新人入群消息")) {
      MessagePage(p, "选择框_新人", nullptr, "透明标签10", "编辑框_新人图片", "编辑框_新人文字");
    } else if (page == U("选择夹2/警告与名单")) {
      LayOutRulesPage();
    } else if (page == U("选择夹1/微信群")) {
      QVBoxLayout* groups = ListPage(p, "分组框4", "超级列表框_微信群");
      QHBoxLayout* groupHint = RowOf("按钮_载入成员");
      groupHint->addWidget(Hint("标签_群提示"), 1);
      groups->addLayout(groupHint);
    } else if (page == U("选择夹1/群成员")) {
      QVBoxLayout* members = ListPage(p, "分组框3", "超级列表框_群成员");
      QHBoxLayout* search = RowOf("标签3", "编辑框_搜索成员昵称", "按钮1");
      // The cast relies on the table making 标签3 a label.
      static_cast<QLabel*>(W("标签3"))->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      search->addStretch();
      members->addLayout(search);
      members->addWidget(Hint("标签_成员提示"));
    } else if (page == U("选择夹1/管理员")) {
      ListPage(p, "分组框1", "超级列表框_管理员");
    } else if (page == U("选择夹1/移除记录")) {
      ListPage(p, "分组框_移除记录", "超级列表框_移除记录");
    } else if (page == U("选择夹1/黑名单")) {
      QVBoxLayout* blacklist = ListPage(p, "分组框_黑名单", "超级列表框_黑名单");
      QHBoxLayout* remove = RowOf("按钮_移出黑名单");
      remove->addStretch();
      blacklist->addLayout(remove);
    }
  }

 private:
  // Finds a control by object name anywhere under the window. The callers use the result without a
  // null check, so each name used here must be in the table and already made.
  QWidget* W(const char* name) const { return window_->findChild<QWidget*>(U(name)); }

  // A line of Chinese text as a text box lays it out: the CJK glyphs come from a fallback font
  // whose lines are often taller than the application font's own.
  int LineHeight() const {
    // The sample mixes CJK glyphs with Latin letters that have an ascender and a descender, so the
    // measured line covers both fonts.
    QTextLayout layout(QString::fromUtf8("招代理说脏话Ag"), window_->font());
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    // Never less than the font's own line spacing; the layout's fractional height is rounded up.
    return std::max(metrics_.lineSpacing(), static_cast<int>(std::ceil(line.height())));
  }
  // Height of a multi-line box showing `lines` lines (document margins and frame included).
  int LinesHeight(int lines) const { return lines * LineHeight() + 2 * 4 + 2 * 2 + 2; }
  void MinimumLines(const char* name, int lines) const { W(name)->setMinimumHeight(LinesHeight(lines)); }
  // A one-line box wide enough for `sample` (and never narrower than the form had it).
  void FixedWidthFor(const char* name, const QString& sample, int formWidth) const {
    // The sample's advance plus 16 for the frame and padding; "0000" at 7 pixels a digit needs 44,
    // more than a 32 minimum.
    W(name)->setFixedWidth(std::max(formWidth, metrics_.horizontalAdvance(sample) + 16));
  }

  static QVBoxLayout* Column(QWidget* on = nullptr) {
    auto* column = new QVBoxLayout(on);
    column->setSpacing(4);
    return column;
  }
  static QHBoxLayout* Row(QWidget* on = nullptr) {
    auto* row = new QHBoxLayout(on);
    row->setSpacing(6);
    return row;
  }
  // Adds the named controls left to right; the row has no parent until a caller adds it to a
  // layout.
  template <typename... Names>
  QHBoxLayout* RowOf(Names... names) const {
    QHBoxLayout* row = Row();
    (row->addWidget(W(names)), ...);
    return row;
  }

  void LayOutWindow() {
    QVBoxLayout* root = Column(window_);
    root->setContentsMargins(6, 6, 6, 6);
    auto* view = W("超文本浏览框3");
    view->setFixedHeight(3 * LineHeight() + 20);  // the announcement's two lines and its margins
    root->addWidget(view);
    // Stretch 4 against the announcement box's 1: four fifths of any extra height go to the tab
    // control.
    root->addWidget(W("选择夹3"), 4);
    QVBoxLayout* details = Column(W("分组框5"));
    details->addWidget(W("编辑框_公告"));
    MinimumLines("编辑框_公告", 3);
    root->addWidget(W("分组框5"), 1);
    auto* status = static_cast<QLabel*>(W("标签_连接状态"));
    status->setWordWrap(true);  // a long reason wraps; the whole text is also its tool tip
    root->addWidget(status);
    QHBoxLayout* bottom = RowOf("按钮_邀请图表", "标签_设置对象", "组合框_设置对象", "按钮_清除群设置", "按钮_群统计");
    static_cast<QLabel*>(W("标签_设置对象"))->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* scopes = static_cast<QComboBox*>(W("组合框_设置对象"));
    scopes->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);  // long names do not widen the window
    // Wide enough for the first item's caption plus two characters.
    scopes->setMinimumContentsLength(static_cast<int>(scopes->itemText(0).size()) + 2);
    // The database status label takes the row's spare width.
    bottom->addWidget(W("标签_数据库状态"), 1);
    root->addLayout(bottom);
    QHBoxLayout* last = RowOf("按钮_日常工作");  // the dialog 日常工作, on a row of its own
    last->addStretch();
    root->addLayout(last);
  }

  void LayOutMainPage() {
    QHBoxLayout* page = Row(W("选择夹3/"));
    QVBoxLayout* left = Column();
    W("图片框_code")->setFixedSize(200, 200);
    left->addWidget(W("图片框_code"), 0, Qt::AlignHCenter);
    left->addWidget(W("透明标签7"), 0, Qt::AlignHCenter);
    QHBoxLayout* legend = RowOf("透明标签5", "透明标签6");
    // Stretches on both sides centre the legend's two columns.
    legend->insertStretch(0);
    legend->addStretch();
    left->addLayout(legend);
    W("编辑框_jilu")->setMinimumWidth(222);
    left->addWidget(W("编辑框_jilu"), 1);
    QVBoxLayout* right = Column();
    // The lists get three times the extra height given to the message tabs and to the kick box;
    // the page splits its width 1:2 between the left and right columns.
    right->addWidget(W("选择夹1"), 3);
    right->addWidget(W("选择夹2"), 1);
    right->addWidget(W("分组框6"), 1);
    page->addLayout(left, 1);
    page->addLayout(right, 2);
  }

  void LayOutKickBox() {
    QVBoxLayout* box = Column(W("分组框6"));
    QHBoxLayout* top = RowOf("透明标签1");
    top->addStretch();
    top->addWidget(W("编辑框_违规"));
    top->addWidget(W("标签2"));
    top->addWidget(W("编辑框_字数"));
    // The limit box fits five digits. The keyword box starts wide enough for its initial text (at
    // least 113); because setFixedWidth also caps the width, the maximum is lifted again so the
    // box can grow with the row.
    FixedWidthFor("编辑框_字数", QStringLiteral("00000"), 40);
    FixedWidthFor("编辑框_违规", static_cast<QLineEdit*>(W("编辑框_违规"))->text(), 113);
    W("编辑框_违规")->setMaximumWidth(QWIDGETSIZE_MAX);
    box->addLayout(top);
    QHBoxLayout* middle = RowOf("编辑框2");
    MinimumLines("编辑框2", 4);
    QVBoxLayout* member = Column();
    member->addWidget(W("标签1"));
    member->addWidget(W("编辑框_群成员"));
    W("编辑框_群成员")->setMinimumWidth(102);
    member->addStretch();
    middle->addLayout(member);
    box->addLayout(middle, 1);
    auto* checks = new QGridLayout;
    const char* names[] = {"选择框_禁止",     "选择框_关键字踢人", "选择框_链接踢人", "选择框_图片踢人",
                           "选择框_口令踢人", "选择框_双踢",       "选择框_踢人",     "选择框_二维码踢人"};
    // Eight switches in two rows of four: entry i goes to row i / 4 and column i % 4, so 选择框_口令踢人
    // (i = 4) starts the second row.
    for (int i = 0; i < 8; ++i) checks->addWidget(W(names[i]), i / 4, i % 4);
    box->addLayout(checks);
  }

  // A message page: its switch (with the count inside its caption, when it has one), the picture
  // name, then the text.
  void MessagePage(const char* page, const char* check, const char* countBox, const char* pictureLabel,
                   const char* pictureBox, const char* text, const char* extraCheck = nullptr) {
    QVBoxLayout* column = Column(W(page));
    QHBoxLayout* top = RowOf(check);
    if (countBox != nullptr) {
      FixedWidthFor(countBox, QStringLiteral("0000"), 32);
      // The count box becomes the gap widget, shown inside the switch's caption where the spaces
      // are; the cast relies on MakeControl making every check control a GapCheckBox.
      static_cast<GapCheckBox*>(W(check))->SetGapWidget(W(countBox));
    }
    top->addStretch();
    top->addWidget(W(pictureLabel));
    top->addWidget(W(pictureBox));
    W(pictureBox)->setMinimumWidth(80);
    // Only the friend page passes a second switch, placed after the picture name.
    if (extraCheck != nullptr) top->addWidget(W(extraCheck));
    column->addLayout(top);
    column->addWidget(W(text), 1);
    MinimumLines(text, 2);
  }

  void LayOutRulesPage() {
    QVBoxLayout* rules = Column(W("选择夹2/警告与名单"));
    QHBoxLayout* top = RowOf("标签_警告次数", "编辑框_警告次数", "标签_刷屏", "编辑框_刷屏条数", "标签_刷屏条数",
                             "编辑框_刷屏秒数", "标签_刷屏秒数");
    for (const char* number : {"编辑框_警告次数", "编辑框_刷屏条数", "编辑框_刷屏秒数"}) {
      FixedWidthFor(number, QStringLiteral("0000"), 32);
    }
    for (const char* label : {"标签_警告次数", "标签_刷屏", "标签_刷屏条数", "标签_刷屏秒数"}) {
      static_cast<QLabel*>(W(label))->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    top->addStretch();
    top->addWidget(W("选择框_黑名单自动踢"));
    rules->addLayout(top);
    QHBoxLayout* whitelist = RowOf("标签_白名单", "编辑框_白名单");
    // The label sits at the top, beside the first line of the multi-line box.
    whitelist->setAlignment(W("标签_白名单"), Qt::AlignTop);
    MinimumLines("编辑框_白名单", 2);
    rules->addLayout(whitelist, 1);
  }

  // A list page: the page holds its group box, the group box its list and what goes with it.
  QVBoxLayout* ListPage(const char* page, const char* box, const char* list) {
    // The page's own layout holds only its group box; the box gets a column of its own, which
    // callers extend with rows.
    Column(W(page))->addWidget(W(box));
    QVBoxLayout* column = Column(W(box));
    column->addWidget(W(list), 1);
    // At least three text lines plus 24 pixels.
    W(list)->setMinimumHeight(LinesHeight(3) + 24);
    return column;
  }

  QLabel* Hint(const char* name) const {
    auto* hint = static_cast<QLabel*>(W(name));
    hint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette muted = hint->palette();  // a quieter grey than the settings' captions
    // The text takes the palette's placeholder colour.
    muted.setColor(QPalette::WindowText, muted.color(QPalette::PlaceholderText));
    hint->setPalette(muted);
    return hint;
  }

  // Not owned; the form's controls are its descendants.
  QWidget* window_;
  QFontMetrics metrics_;
};

}  // namespace

const QVector<FormControl>& MainFormControls() {
  // Built once on first use and shared by control creation, the page lists and the container
  // lookups.
  static const QVector<FormControl> controls = MakeControls();
  return controls;
}

// Example: "选择夹1" and "微信群" give "选择夹1/微信群".
QString TabPageName(const QString& tab, const QString& title) { return tab + QLatin1Char('/') + title; }

void KeepMinimumSize(QWidget* window) {
  // expandedTo keeps the larger of the layout's minimum and MainFormSize() in each dimension; a
  // window without a layout is left unchanged.
  if (window->layout() != nullptr) window->setMinimumSize(window->layout()->minimumSize().expandedTo(MainFormSize()));
}

// Every tab page but the first of each tab control, all of which are built on demand; 选择夹1 gives
// 群成员, 管理员, 移除记录 and 黑名单, and a tab control with empty text has only its first page and adds
// nothing.
QStringList LaterFormPages() {
  QStringList pages;
  for (const FormControl& control : MainFormControls()) {
    if (control.kind != K::kTabs || control.text.isEmpty()) continue;
    const QStringList titles = control.text.split(QLatin1Char('|'));
    for (int i = 1; i < titles.size(); ++i) pages << TabPageName(control.name, titles[i]);
  }
  return pages;
}

namespace {

// The tab page a control lies on ("" for the window's own controls).
QString FormPageOf(const FormControl& control) {
  // Follows containers upward until one holds "/", which names a page: 超级列表框_群成员 → 分组框3 →
  // 选择夹1/群成员. An unknown container, or more than eight steps, gives "".
  QString container = control.container;
  // A control's container is a page ("tab/title") or a control, itself on a page or the window.
  for (int depth = 0; depth < 8 && !container.isEmpty(); ++depth) {
    if (container.contains(QLatin1Char('/'))) return container;
    const auto& controls = MainFormControls();
    const auto holder = std::find_if(controls.begin(), controls.end(),
                                     [&](const FormControl& c) { return c.name == container; });
    if (holder == controls.end()) break;
    container = holder->container;
  }
  return {};
}

// Makes the controls of `page` ("" for those of the window and of every first page).
void MakeControls(QWidget* window, const QString& page) {
  const QStringList later = LaterFormPages();
  for (const FormControl& control : MainFormControls()) {
    const QString on = FormPageOf(control);
    // With an empty page, controls on later pages are skipped, which makes the window's controls
    // and those of every first page; with a page, only that page's controls are made.
    if (page.isEmpty() ? later.contains(on) : on != page) continue;
    // The parent is found by object name, so containers made earlier in the table or by an earlier
    // call are found; a missing one falls back to the window.
    QWidget* parent = control.container.isEmpty() ? window : window->findChild<QWidget*>(control.container);
    if (parent == nullptr) parent = window;
    QWidget* widget = MakeControl(control, parent);
    // W, findChild and the later lookups by container all find the widget by this name.
    widget->setObjectName(control.name);
  }
}

}  // namespace

void BuildMainForm(QWidget* window) {
  // The order is needed: FormLayout looks up widgets that must already exist, and the minimum size
  // is read from the finished layout.
  MakeControls(window, {});
  FormLayout(window).Build();
  KeepMinimumSize(window);
}

void BuildFormPage(QWidget* window, const QString& page) {
  const QWidget* pageWidget = window->findChild<QWidget*>(page);
  // A name that is not a later page, a page widget not yet made, or a page that already has a
  // layout returns at once, so a repeated call makes nothing twice.
  if (!LaterFormPages().contains(page) || pageWidget == nullptr || pageWidget->layout() != nullptr) return;
  MakeControls(window, page);
  FormLayout(window).LayOutPage(page);
}

}  // namespace qunbot
