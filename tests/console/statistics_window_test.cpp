// The window's statistics and exports beside the web console, logged in to the simulator over
// loopback HTTPS: the dialog the main window's button opens shows the very chart the console
// serves, its export writes the file the console downloads, and a failed export says why and
// leaves nothing under the chosen name.
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <sstream>

#include "app/console_start.h"
#include "app/main_window.h"
#include "app/statistics_dialog.h"
#include "console/console_server.h"
#include "tests/console/console_client.h"
#include "tests/console/window_console_test.h"
#include "tests/e2e/robot_window.h"

namespace qunbot::e2e {
namespace {

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

std::string FileBytes(const QString& file) {
  std::ifstream in(file.toStdString(), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class StatisticsWindowTest : public WindowConsoleTest {
 protected:

};

TEST_F(StatisticsWindowTest, TheDialogShowsTheConsolesChartAndExportsTheConsolesFile) {
  TickGroup(group_, true);
  for (const char* text : {"早", "早上好", "吃了吗"}) sim_->InjectText(group_, "@m1", text);
  sim_->InjectText(group_, "@m2", "好");
  sim_->InjectInvitation(group_, "老板", {"新人甲"});
  ASSERT_TRUE(WaitUntil([&] { return InvitationRows().size() == 1; }, 30000));

  MainWindow& window = robot_->Window();
  StatisticsDialog* dialog = &robot_->Statistics();  // the one the button opens
  QSignalSpy shown(dialog, &StatisticsDialog::chartShown);
  QTest::mouseClick(window.Control<QPushButton>(Q("按钮_群统计")), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return shown.count() >= 1; }));
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(QSvgRenderer(dialog->Svg()).isValid());
  const std::string svg = dialog->Svg().toStdString();
  EXPECT_NE(svg.find("共4条"), std::string::npos);  // four messages, the join notice not among them
  EXPECT_NE(svg.find("1. 甲</text>"), std::string::npos);
  EXPECT_EQ(client_->Get("/api/statistics-chart?group=all").body, svg);

  auto* what = dialog->findChild<QComboBox*>(Q("组合框_导出内容"));
  ASSERT_NE(what, nullptr);
  what->setCurrentIndex(what->findText(Q("群统计")));
  QTemporaryDir folder;
  QSignalSpy done(dialog, &StatisticsDialog::exportDone);
  const QString file = folder.filePath(Q("群统计.csv"));
  dialog->ExportTo(file);
  ASSERT_TRUE(WaitUntil([&] { return done.count() >= 1; }));
  EXPECT_EQ(done.at(0).at(0).toString(), QString());
  const std::string exported = FileBytes(file);
  EXPECT_NE(exported.find("测试群,4,1,0"), std::string::npos) << exported;
  EXPECT_EQ(client_->Get("/api/export?what=statistics&format=csv").body, exported);

  const QString nowhere = folder.filePath(Q("没有的文件夹/群统计.csv"));
  dialog->ExportTo(nowhere);
  ASSERT_TRUE(WaitUntil([&] { return done.count() >= 2; }));
  EXPECT_FALSE(done.at(1).at(0).toString().isEmpty());
  EXPECT_TRUE(dialog->Note().startsWith(Q("导出失败：")));
  EXPECT_FALSE(QFile::exists(nowhere));
}

}  // namespace
}  // namespace qunbot::e2e
