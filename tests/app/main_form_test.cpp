// The main window offscreen: every control by its name, kind, container, place, size and text.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>

#include "app/main_window.h"
#include "app/picture_box.h"
#include "app/tab_control.h"
#include "ui/report_list.h"

namespace qunbot {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

// The text a control shows (check boxes, labels, buttons, boxes, group titles).
QString ShownText(QWidget* widget) {
  if (auto* w = qobject_cast<QLineEdit*>(widget)) return w->text();
  if (auto* w = qobject_cast<QPlainTextEdit*>(widget)) return w->toPlainText();
  if (qobject_cast<PictureBox*>(widget)) return {};
  if (auto* w = qobject_cast<QLabel*>(widget)) return w->text();
  if (auto* w = qobject_cast<QAbstractButton*>(widget)) return w->text();
  if (auto* w = qobject_cast<QGroupBox*>(widget)) return w->title();
  return {};
}

struct Expected {
  const char* name;
  const char* container;  // objectName of the parent ("" for the window)
  QRect place;
  const char* text;
};

const Expected kControls[] = {
    {"超文本浏览框3", "MainWindow", {0, 0, 688, 88}, nullptr},
    {"选择夹3", "MainWindow", {0, 87, 688, 522}, nullptr},
    {"图片框_code", "选择夹3/", {18, 8, 200, 200}, ""},
    {"编辑框_jilu", "选择夹3/", {8, 328, 222, 162}, ""},
    {"透明标签7", "选择夹3/", {50, 210, 128, 40}, "手机指令"},
    {"透明标签5", "选择夹3/", {35, 236, 88, 72}, "\n1.邀请查询\n\n2.邀请排行\n\n3.@昵称踢"},
    {"透明标签6", "选择夹3/", {107, 236, 120, 72}, "\n（群成员发口令）\n\n（群成员发口令）\n\n（管理员发口令）"},
    {"分组框6", "选择夹3/", {234, 324, 448, 162}, "踢广告"},
    {"选择夹2", "选择夹3/", {234, 222, 448, 96}, nullptr},
    {"选择夹1", "选择夹3/", {234, 2, 443, 216}, nullptr},
    {"分组框5", "MainWindow", {8, 592, 680, 72}, "公告"},
    {"编辑框_公告", "分组框5", {8, 16, 664, 48}, ""},
    {"标签_连接状态", "MainWindow", {8, 668, 680, 20}, "连接状态：未登录"},  // below the form's controls
    {"按钮_邀请图表", "MainWindow", {8, 692, 96, 24}, "邀请图表"},
    {"按钮_日常工作", "MainWindow", {8, 720, 96, 24}, "日常工作"},
    {"标签_设置对象", "MainWindow", {116, 696, 64, 20}, "设置对象："},
    {"组合框_设置对象", "MainWindow", {180, 692, 220, 24}, nullptr},
    {"按钮_清除群设置", "MainWindow", {408, 692, 112, 24}, "清除本群的设置"},
    {"透明标签1", "分组框6", {13, 18, 177, 16}, "含以下词语秒踢，踢人发送提示"},
    {"编辑框2", "分组框6", {10, 42, 300, 52}, "招兼职\n招代理\n卖东西\n说脏话"},
    {"编辑框_违规", "分组框6", {213, 14, 113, 24}, "因违规被移除群聊"},
    {"标签2", "分组框6", {336, 14, 53, 21}, "字数限制："},
    {"编辑框_字数", "分组框6", {402, 11, 40, 24}, "200"},
    {"标签1", "分组框6", {331, 38, 64, 24}, "成员名："},
    {"编辑框_群成员", "分组框6", {328, 65, 102, 24}, ""},
    {"选择框_禁止", "分组框6", {9, 100, 119, 18}, "非管理员拉人秒踢"},
    {"选择框_关键字踢人", "分组框6", {135, 102, 84, 16}, "关键字秒踢"},
    {"选择框_链接踢人", "分组框6", {224, 100, 88, 18}, "发链接秒踢"},
    {"选择框_图片踢人", "分组框6", {329, 100, 91, 18}, "发图片秒踢"},
    {"选择框_口令踢人", "分组框6", {9, 126, 114, 18}, "命令踢人@昵称踢"},
    {"选择框_双踢", "分组框6", {136, 126, 58, 18}, "双踢"},
    {"选择框_踢人", "分组框6", {224, 128, 109, 16}, "防炸群字数踢人"},
    {"选择框_二维码踢人", "分组框6", {331, 128, 91, 18}, "二维码秒踢"},
    {"选择框_好友", "选择夹2/加好友验证", {8, 26, 158, 24}, "自动同意并发送以下消息"},
    {"透明标签2", "选择夹2/加好友验证", {231, 26, 55, 24}, "图片名称"},
    {"编辑框_好友图片", "选择夹2/加好友验证", {309, 26, 56, 24}, ""},
    {"编辑框_好友文字", "选择夹2/加好友验证", {8, 52, 424, 40}, "谢谢添加我为好友！"},
    {"选择框_智能回复", "选择夹2/加好友验证", {375, 28, 70, 18}, "智能回复"},
    {"选择框_定时", "选择夹2/群定时消息", {8, 26, 200, 24}, "设定      分自动发送以下消息"},
    {"编辑框_定时", "选择夹2/群定时消息", {50, 24, 32, 24}, "2"},
    {"透明标签8", "选择夹2/群定时消息", {231, 26, 64, 24}, "图片名称"},
    {"编辑框_定时图片", "选择夹2/群定时消息", {309, 26, 56, 24}, ""},
    {"编辑框_定时文字", "选择夹2/群定时消息", {8, 52, 432, 40}, ""},
    {"选择框_人数", "选择夹2/群人数消息", {8, 27, 200, 24}, "每进      人自动发送以下消息"},
    {"编辑框_人数", "选择夹2/群人数消息", {50, 25, 32, 24}, "2"},
    {"透明标签9", "选择夹2/群人数消息", {231, 27, 64, 24}, "图片名称"},
    {"编辑框_人数图片", "选择夹2/群人数消息", {309, 27, 56, 24}, ""},
    {"编辑框_人数文字", "选择夹2/群人数消息", {8, 53, 432, 40}, ""},
    {"选择框_新人", "选择夹2/新人入群消息", {8, 26, 200, 24}, "新人入群自动发送以下消息"},
    {"透明标签10", "选择夹2/新人入群消息", {231, 26, 64, 24}, "图片名称"},
    {"编辑框_新人图片", "选择夹2/新人入群消息", {309, 26, 56, 24}, ""},
    {"编辑框_新人文字", "选择夹2/新人入群消息", {8, 52, 432, 40}, ""},
    {"编辑框_警告次数", "选择夹2/警告与名单", {60, 25, 32, 24}, "0"},
    {"编辑框_刷屏条数", "选择夹2/警告与名单", {164, 25, 32, 24}, ""},
    {"编辑框_刷屏秒数", "选择夹2/警告与名单", {218, 25, 32, 24}, ""},
    {"选择框_黑名单自动踢", "选择夹2/警告与名单", {300, 27, 120, 20}, "黑名单自动踢"},
    {"编辑框_白名单", "选择夹2/警告与名单", {52, 52, 388, 40}, ""},
    {"分组框4", "选择夹1/微信群", {1, 24, 440, 187}, nullptr},
    {"超级列表框_微信群", "分组框4", {11, 12, 421, 172}, nullptr},
    {"分组框3", "选择夹1/群成员", {1, 21, 442, 193}, nullptr},
    {"超级列表框_群成员", "分组框3", {8, 15, 419, 147}, nullptr},
    {"标签3", "分组框3", {60, 170, 41, 13}, "昵称："},
    {"编辑框_搜索成员昵称", "分组框3", {102, 165, 96, 24}, ""},
    {"按钮1", "分组框3", {205, 165, 64, 24}, "搜索"},
    {"分组框1", "选择夹1/管理员", {1, 22, 440, 192}, nullptr},
    {"超级列表框_管理员", "分组框1", {10, 14, 422, 170}, nullptr},
    {"超级列表框_移除记录", "分组框_移除记录", {10, 14, 422, 170}, nullptr},
    {"超级列表框_黑名单", "分组框_黑名单", {10, 14, 422, 144}, nullptr},
    {"按钮_移出黑名单", "分组框_黑名单", {10, 162, 96, 24}, "移出黑名单"},
};

TEST(MainFormTest, EveryControlHasItsNameContainerPlaceAndText) {
  MainWindow window;
  EXPECT_EQ(window.geometry(), QRect(50, 50, 700, 750));
  EXPECT_EQ(window.windowTitle(), U("云雀淘客微信群机器人……升级版1.3"));
  for (const Expected& expected : kControls) {
    SCOPED_TRACE(expected.name);
    auto* widget = window.findChild<QWidget*>(U(expected.name));
    ASSERT_NE(widget, nullptr);
    ASSERT_NE(widget->parentWidget(), nullptr);
    EXPECT_EQ(widget->parentWidget()->objectName(), U(expected.container));
    EXPECT_EQ(widget->geometry(), expected.place);
    if (expected.text != nullptr) {
      EXPECT_EQ(ShownText(widget), U(expected.text));
    }
  }
  EXPECT_NE(window.findChild<QTextBrowser*>(U("超文本浏览框3")), nullptr);
}

// Rows of a control's picture that hold ink, grouped into bands of adjacent rows.
QVector<QPair<int, int>> InkBands(QWidget* widget) {
  const QImage image = widget->grab().toImage();
  QVector<QPair<int, int>> bands;
  for (int y = 0; y < image.height(); ++y) {
    bool ink = false;
    for (int x = 0; x < image.width() && !ink; ++x) ink = qGray(image.pixel(x, y)) < 128;
    if (!ink) continue;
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
    ASSERT_EQ(bands.size(), 3) << name;
    EXPECT_LT(bands.last().second, label->height() - 1) << name;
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
    for (int i = 0; i < widget->count(); ++i) titles << widget->tabText(i);
    EXPECT_EQ(titles, tab.pages) << tab.tab;
  }

  const struct {
    const char* list;
    QStringList titles;
    QVector<int> widths;
  } lists[] = {
      {"超级列表框_微信群", {U("序号"), U("群名称"), U("username"), U("总邀请"), U("计次邀请")}, {40, 100, 140, 70, 70}},
      {"超级列表框_群成员",
       {U("序号"), U("昵称"), U("群昵称"), U("username"), U("邀请统计"), U("微信群"), U("群id")},
       {40, 50, 60, 80, 70, 60, 50}},
      {"超级列表框_管理员", {U("序号"), U("所在群"), U("群id"), U("群昵称"), U("id")}, {40, 80, 80, 100, 80}},
      {"超级列表框_移除记录", {U("时间"), U("微信群"), U("群成员"), U("规则"), U("消息")}, {120, 70, 70, 90, 120}},
      {"超级列表框_黑名单", {U("序号"), U("微信群"), U("群成员"), U("昵称"), U("原因"), U("时间")},
       {40, 70, 70, 60, 90, 120}},
  };
  for (const auto& expected : lists) {
    ReportList* list = window.List(U(expected.list));
    ASSERT_NE(list, nullptr) << expected.list;
    ASSERT_EQ(list->columnCount(), expected.titles.size());
    for (int c = 0; c < list->columnCount(); ++c) {
      EXPECT_EQ(list->headerItem()->text(c), expected.titles[c]);
      EXPECT_EQ(list->columnWidth(c), expected.widths[c]);
    }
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
