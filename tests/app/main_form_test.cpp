// The main window offscreen: every control by its name, kind, container and text; its layout.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>

#include "app/main_form.h"
#include "app/main_window.h"
#include "app/picture_box.h"
#include "app/tab_control.h"
#include "ui/report_list.h"

namespace qunbot {
namespace {

// The tables hold UTF-8 literals, so every objectName lookup and every text comparison goes
// through this helper. That way both sides of each comparison are QString.
QString U(const char* text) { return QString::fromUtf8(text); }

// The text a control shows (check boxes, labels, buttons, boxes, group titles).
QString ShownText(QWidget* widget) {
  // The order of the casts matters. A PictureBox is tested before QLabel, so it yields an empty
  // string whatever it shows. Check boxes and push buttons are both caught by QAbstractButton. A
  // control of any other kind also gives an empty string, so an expected "" matches it too.
  if (auto* w = qobject_cast<QLineEdit*>(widget)) return w->text();
  if (auto* w = qobject_cast<QPlainTextEdit*>(widget)) return w->toPlainText();
  if (qobject_cast<PictureBox*>(widget)) return {};
  if (auto* w = qobject_cast<QLabel*>(widget)) return w->text();
  if (auto* w = qobject_cast<QAbstractButton*>(widget)) return w->text();
  if (auto* w = qobject_cast<QGroupBox*>(widget)) return w->title();
  return {};
}

// One row per control. A nullptr text means the text is not checked, while "" requires the control
// to show nothing.
struct Expected {
  const char* name;
  // Names such as "选择夹2/加好友验证" are compared as plain strings against a tab page's objectName.
  // "选择夹3/" fits the single page of 选择夹3, whose title the tab test expects to be empty.
  const char* container;  // objectName of the parent ("" for the window)
  const char* text;
};

// Renaming a listed control, moving it to another parent or changing its initial text fails the
// test. A control missing from this table is not noticed.
const Expected kControls[] = {
    {"超文本浏览框3", "MainWindow", nullptr},
    {"选择夹3", "MainWindow", nullptr},
    {"图片框_code", "选择夹3/", ""},
    {"编辑框_jilu", "选择夹3/", ""},
    {"透明标签7", "选择夹3/", "手机指令"},
    {"透明标签5", "选择夹3/", "\n1.邀请查询\n\n2.邀请排行\n\n3.@昵称踢"},
    {"透明标签6", "选择夹3/", "\n（群成员发口令）\n\n（群成员发口令）\n\n（管理员发口令）"},
    {"分组框6", "选择夹3/", "踢广告"},
    {"选择夹2", "选择夹3/", nullptr},
    {"选择夹1", "选择夹3/", nullptr},
    {"分组框5", "MainWindow", "公告"},
    {"编辑框_公告", "分组框5", ""},
    {"标签_连接状态", "MainWindow", "连接状态：未登录"},
    {"按钮_邀请图表", "MainWindow", "邀请图表"},
    {"按钮_日常工作", "MainWindow", "日常工作"},
    {"按钮_群统计", "MainWindow", "统计与导出"},
    {"标签_设置对象", "MainWindow", "设置对象："},
    {"组合框_设置对象", "MainWindow", nullptr},
    {"按钮_清除群设置", "MainWindow", "清除本群的设置"},
    {"透明标签1", "分组框6", "含以下词语秒踢，踢人发送提示"},
    {"编辑框2", "分组框6", "招兼职\n招代理\n卖东西\n说脏话"},
    {"编辑框_违规", "分组框6", "因违规被移除群聊"},
    {"标签2", "分组框6", "字数限制："},
    {"编辑框_字数", "分组框6", "200"},
    {"标签1", "分组框6", "成员名："},
    {"编辑框_群成员", "分组框6", ""},
    {"选择框_禁止", "分组框6", "非管理员拉人秒踢"},
    {"选择框_关键字踢人", "分组框6", "关键字秒踢"},
    {"选择框_链接踢人", "分组框6", "发链接秒踢"},
    {"选择框_图片踢人", "分组框6", "发图片秒踢"},
    {"选择框_口令踢人", "分组框6", "命令踢人@昵称踢"},
    {"选择框_双踢", "分组框6", "双踢"},
    {"选择框_踢人", "分组框6", "防炸群字数踢人"},
    {"选择框_二维码踢人", "分组框6", "二维码秒踢"},
    {"选择框_好友", "选择夹2/加好友验证", "自动同意并发送以下消息"},
    {"透明标签2", "选择夹2/加好友验证", "图片名称"},
    {"编辑框_好友图片", "选择夹2/加好友验证", ""},
    {"编辑框_好友文字", "选择夹2/加好友验证", "谢谢添加我为好友！"},
    {"选择框_智能回复", "选择夹2/加好友验证", "智能回复"},
    {"选择框_定时", "选择夹2/群定时消息", "设定      分自动发送以下消息"},
    {"编辑框_定时", "选择夹2/群定时消息", "2"},
    {"透明标签8", "选择夹2/群定时消息", "图片名称"},
    {"编辑框_定时图片", "选择夹2/群定时消息", ""},
    {"编辑框_定时文字", "选择夹2/群定时消息", ""},
    {"选择框_人数", "选择夹2/群人数消息", "每进      人自动发送以下消息"},
    {"编辑框_人数", "选择夹2/群人数消息", "2"},
    {"透明标签9", "选择夹2/群人数消息", "图片名称"},
    {"编辑框_人数图片", "选择夹2/群人数消息", ""},
    {"编辑框_人数文字", "选择夹2/群人数消息", ""},
    {"选择框_新人", "选择夹2/新人入群消息", "新人入群自动发送以下消息"},
    {"透明标签10", "选择夹2/新人入群消息", "图片名称"},
    {"编辑框_新人图片", "选择夹2/新人入群消息", ""},
    {"编辑框_新人文字", "选择夹2/新人入群消息", ""},
    {"编辑框_警告次数", "选择夹2/警告与名单", "0"},
    {"编辑框_刷屏条数", "选择夹2/警告与名单", ""},
    {"编辑框_刷屏秒数", "选择夹2/警告与名单", ""},
    {"选择框_黑名单自动踢", "选择夹2/警告与名单", "黑名单自动踢"},
    {"编辑框_白名单", "选择夹2/警告与名单", ""},
    {"分组框4", "选择夹1/微信群", nullptr},
    {"超级列表框_微信群", "分组框4", nullptr},
    {"按钮_载入成员", "分组框4", "载入成员"},
    {"分组框3", "选择夹1/群成员", nullptr},
    {"超级列表框_群成员", "分组框3", nullptr},
    {"标签3", "分组框3", "昵称："},
    {"编辑框_搜索成员昵称", "分组框3", ""},
    {"按钮1", "分组框3", "搜索"},
    {"分组框1", "选择夹1/管理员", nullptr},
    {"超级列表框_管理员", "分组框1", nullptr},
    {"超级列表框_移除记录", "分组框_移除记录", nullptr},
    {"超级列表框_黑名单", "分组框_黑名单", nullptr},
    {"按钮_移出黑名单", "分组框_黑名单", "移出黑名单"},
};

// The controls keep the form's names, containers and texts; the window opens at (50, 50) no smaller
// than the form, and cannot be made smaller.
TEST(MainFormTest, EveryControlHasItsNameContainerAndText) {
  MainWindow window;
  // The window must open at (50, 50) and start exactly at its minimum size, so it can never be
  // shrunk below its opening size.
  EXPECT_EQ(window.geometry().topLeft(), QPoint(50, 50));
  EXPECT_GE(window.minimumWidth(), 700);
  EXPECT_GE(window.minimumHeight(), MainFormSize().height());
  EXPECT_EQ(window.size(), window.minimumSize());
  EXPECT_EQ(window.windowTitle(), U("云雀淘客微信群机器人……升级版1.3"));
  // Called before the lookups because the loop requires every listed control to already exist as a
  // descendant of the window. findChild searches recursively.
  window.MakeAllPages();
  for (const Expected& expected : kControls) {
    // Labels every failure inside this iteration with the control's name.
    SCOPED_TRACE(expected.name);
    auto* widget = window.findChild<QWidget*>(U(expected.name));
    // ASSERT leaves the test at the first missing control, so the dereferences below never see a
    // null pointer.
    ASSERT_NE(widget, nullptr);
    ASSERT_NE(widget->parentWidget(), nullptr);
    // Only the direct parent is compared, so a control placed one level deeper fails even inside
    // the right group box.
    EXPECT_EQ(widget->parentWidget()->objectName(), U(expected.container));
    if (expected.text != nullptr) {
      EXPECT_EQ(ShownText(widget), U(expected.text));
    }
  }
  // Beyond existing, this control must specifically be a QTextBrowser.
  EXPECT_NE(window.findChild<QTextBrowser*>(U("超文本浏览框3")), nullptr);
}

// A bigger window gives its room to the lists, the log and the text boxes.
TEST(MainFormTest, ABiggerWindowGrowsTheListsTheLogAndTheTextBoxes) {
  MainWindow window;
  // Shown so the layouts run; the sizes recorded next are the laid-out ones, not the widgets'
  // defaults.
  window.show();
  const char* growing[] = {"编辑框_jilu", "超级列表框_微信群", "编辑框2", "编辑框_公告", "编辑框_好友文字"};
  QMap<QString, QSize> before;
  for (const char* name : growing) before[U(name)] = window.findChild<QWidget*>(U(name))->size();
  window.resize(window.size() + QSize(400, 300));
  // Delivers the posted layout and resize events so the sizes read below reflect the enlarged
  // window.
  QApplication::sendPostedEvents();
  for (const char* name : growing) {
    const QSize after = window.findChild<QWidget*>(U(name))->size();
    EXPECT_GT(after.width(), before[U(name)].width()) << name;
  }
  // Of the growing controls, only the log and the group list must also gain more than 50 pixels of
  // height out of the 300 added.
  for (const char* name : {"编辑框_jilu", "超级列表框_微信群"}) {
    EXPECT_GT(window.findChild<QWidget*>(U(name))->height(), before[U(name)].height() + 50) << name;
  }
}

// Rows of a control's picture that hold ink, grouped into bands of adjacent rows.
QVector<QPair<int, int>> InkBands(QWidget* widget) {
  // The grab is the control as painted. A pixel counts as ink when its gray level is below 128, so
  // only dark text or lines are found.
  const QImage image = widget->grab().toImage();
  QVector<QPair<int, int>> bands;
  for (int y = 0; y < image.height(); ++y) {
    bool ink = false;
    // The scan of a row stops at its first dark pixel.
    for (int x = 0; x < image.width() && !ink; ++x) ink = qGray(image.pixel(x, y)) < 128;
    if (!ink) continue;
    // A row directly below the last band extends it; any gap starts a new band. For example, ink
    // in rows 3, 4, 5 and 9 gives the bands (3,5) and (9,9).
    if (!bands.isEmpty() && bands.last().second == y - 1) bands.last().second = y;
    else bands.push_back({y, y});
  }
  return bands;
}

TEST(MainFormTest, CommandLegendShowsAllItsLinesInsideItsPlace) {
  MainWindow window;
  for (const char* name : {"透明标签5", "透明标签6"}) {
    auto* label = window.findChild<QLabel*>(U(name));
    ASSERT_NE(label, nullptr) << name;
    // Three written lines between blank ones: three bands of ink, the last one not cut off.
    const QVector<QPair<int, int>> bands = InkBands(label);
    // Blank lines between the written ones keep the three lines apart, so fewer bands means lines
    // merged or were cut off.
    ASSERT_EQ(bands.size(), 3) << name;
    EXPECT_LT(bands.last().second, label->grab().toImage().height() - 1) << name;  // in device pixels
    // A first band starting at row 0 would mean the top of the first line is clipped.
    EXPECT_GE(bands.first().first, 1) << name;
  }
}

TEST(MainFormTest, TabPagesListColumnsMenuAndTimers) {
  MainWindow window;
  const struct {
    const char* tab;
    QStringList pages;
  } tabs[] = {{"选择夹3", {QString()}},
              {"选择夹2", {U("加好友验证"), U("群定时消息"), U("群人数消息"), U("新人入群消息"), U("警告与名单")}},
              {"选择夹1", {U("微信群"), U("群成员"), U("管理员"), U("移除记录"), U("黑名单")}}};
  for (const auto& tab : tabs) {
    auto* widget = window.findChild<TabControl*>(U(tab.tab));
    ASSERT_NE(widget, nullptr) << tab.tab;
    QStringList titles;
    // The titles are collected in page order, so a reordered page fails even if every title is
    // present.
    for (int i = 0; i < widget->count(); ++i) titles << widget->tabText(i);
    EXPECT_EQ(titles, tab.pages) << tab.tab;
  }

  const struct {
    const char* list;
    QStringList titles;
    QVector<int> widths;
  } lists[] = {
      {"超级列表框_微信群", {U("序号"), U("群名称"), U("用户名"), U("总邀请"), U("计次邀请")}, {40, 100, 140, 70, 70}},
      {"超级列表框_群成员",
       {U("序号"), U("昵称"), U("群昵称"), U("用户名"), U("邀请统计"), U("微信群"), U("群用户名")},
       {40, 50, 60, 80, 70, 60, 50}},
      {"超级列表框_管理员", {U("序号"), U("所在群"), U("群用户名"), U("群昵称"), U("用户名")}, {40, 80, 80, 100, 80}},
      {"超级列表框_移除记录", {U("时间"), U("微信群"), U("群成员"), U("规则"), U("消息")}, {120, 70, 70, 90, 120}},
      {"超级列表框_黑名单", {U("序号"), U("微信群"), U("群成员"), U("昵称"), U("原因"), U("时间")},
       {40, 70, 70, 60, 90, 120}},
  };
  for (const auto& expected : lists) {
    ReportList* list = window.List(U(expected.list));
    ASSERT_NE(list, nullptr) << expected.list;
    // ASSERT here guards the indexing of expected.titles and expected.widths in the loop below.
    ASSERT_EQ(list->columnCount(), expected.titles.size());
    for (int c = 0; c < list->columnCount(); ++c) {
      EXPECT_EQ(list->headerItem()->text(c), expected.titles[c]);
      EXPECT_GE(list->columnWidth(c), expected.widths[c]);  // the form's width, or what the title needs
    }
    // Adds one row holding "1" to each list. The returned index is what the flag and tick checks
    // use.
    const int row = list->AppendRow(QStringLiteral("1"));
    EXPECT_TRUE(list->topLevelItem(row)->flags() & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(list->IsTicked(row));
  }

  QStringList commands;
  for (QAction* action : window.MemberMenu()->actions()) commands << action->text();
  EXPECT_EQ(commands, (QStringList{U("清空邀请统计"), U("增加管理员"), U("删除管理员"), U("踢掉群成员"), U("查明细"),
                                   U("查成员")}));
  EXPECT_EQ(window.MemberMenu()->title(), U("菜单"));

  const struct {
    const char* name;
    bool active;
    int interval;
  } timers[] = {{"时钟1", false, 0}, {"时钟2", true, 60000}, {"时钟3", true, 6000}};
  for (const auto& expected : timers) {
    QTimer* timer = window.Timer(U(expected.name));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->isActive(), expected.active) << expected.name;
    if (expected.active) {
      EXPECT_EQ(timer->interval(), expected.interval) << expected.name;
    }
  }
}

}  // namespace
}  // namespace qunbot
