// The window port: calls from a worker run on the window thread while the worker waits; texts
// cross the Qt edge as code page 936; after Close a worker gets neutral answers without waiting.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <atomic>
#include <thread>

#include "app/main_window.h"
#include "app/qt_window_port.h"
#include "app/tray_notifier.h"
#include "net/text_helpers.h"
#include "ui/report_list.h"

namespace qunbot {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }
std::string L(const char* utf8) { return Utf8ToLocal(utf8); }

// Runs `work` on a worker while the window thread keeps serving events.
void OnWorker(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
  worker.join();
}

TEST(QtWindowPortTest, WorkerCallsReachTheControlsOnTheWindowThread) {
  MainWindow window;
  TrayNotifier tray;
  QtWindowPort port(&window, &tray);
  std::string keywords, missing;
  int row = -1;
  bool checked = true;
  OnWorker([&] {
    port.SetControlText(L("编辑框_违规"), L("违规了"));
    port.AppendLog(L("第一行\r\n"));
    port.AppendLog(L("第二行\r\n"));
    keywords = port.ControlText(L("编辑框2"));
    missing = port.ControlText(L("没有这个控件"));
    port.SetChecked(L("选择框_双踢"), true);
    checked = port.IsChecked(L("选择框_智能回复"));
    row = port.AppendRow(L("超级列表框_微信群"), "1");
    port.SetCellText(L("超级列表框_微信群"), row, 1, L("测试群"));
    port.SetTimerInterval(L("时钟1"), 6000);
  });
  EXPECT_EQ(window.Control<QLineEdit>(U("编辑框_违规"))->text(), U("违规了"));
  EXPECT_EQ(window.Control<QPlainTextEdit>(U("编辑框_jilu"))->toPlainText(), U("第一行\n第二行\n"));
  EXPECT_EQ(port.ControlText(L("编辑框_jilu")), L("第一行\r\n第二行\r\n"));
  EXPECT_EQ(keywords, L("招兼职\r\n招代理\r\n卖东西\r\n说脏话"));
  EXPECT_EQ(missing, "");
  EXPECT_TRUE(window.Control<QCheckBox>(U("选择框_双踢"))->isChecked());
  EXPECT_FALSE(checked);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(window.List(U("超级列表框_微信群"))->Cell(0, 1), U("测试群"));
  EXPECT_EQ(window.Timer(U("时钟1"))->interval(), 6000);
  EXPECT_TRUE(window.Timer(U("时钟1"))->isActive());
}

TEST(QtWindowPortTest, NoticesGoToTheHandlerAndAClosedPortNeverBlocksAWorker) {
  MainWindow window;
  TrayNotifier tray;
  QtWindowPort port(&window, &tray);
  QStringList notices;
  port.SetNoticeHandler([&](int icon, const QString& text) {
    notices << QString::number(icon) + text;
    return 1;
  });
  int answer = 0;
  OnWorker([&] { answer = port.NoticeBox(48, L("登入失败")); });
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(notices, QStringList{U("48登入失败")});

  port.Close();
  std::string text = "x";
  int rows = -1;
  // No event is served while the worker runs: a waiting call would never return.
  std::thread worker([&] {
    text = port.ControlText(L("编辑框_违规"));
    rows = port.AppendRow(L("超级列表框_微信群"), "1");
    port.AppendLog("late");
  });
  worker.join();
  EXPECT_EQ(text, "");
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(window.List(U("超级列表框_微信群"))->RowCount(), 0);
}

}  // namespace
}  // namespace qunbot
