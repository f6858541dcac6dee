// The window's closing steps when one fails: a box lists what failed, and the closing result says
// it too (the program then ends with status 1).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/robot_app.h"

namespace qunbot {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

TEST(ClosingBoxTest, AFailedClosingStepIsShownInABox) {
  QTemporaryDir run;
  ASSERT_TRUE(run.isValid());
  const QDir dir(run.path());
  ASSERT_TRUE(dir.mkdir(U("数据库备份")));
  QFile database(
      dir.filePath(U("数据库.mdb")));  // empty: the engine refuses it, so no backup is kept
  ASSERT_TRUE(database.open(QIODevice::WriteOnly));
  database.close();
  AppOptions options;
  options.runDir = run.path().toStdString();
  options.restrictToFirstCpu = false;
  RobotApp app(options);
  QStringList shown;
  app.SetClosingProblemHandler([&](const QStringList& problems) { shown = problems; });
  app.Close();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown[0].startsWith(U("数据库备份未写入 数据库备份/"))) << shown[0].toStdString();
  EXPECT_TRUE(shown[0].endsWith(U("数据库.mdb：空文件（0 字节）"))) << shown[0].toStdString();
  EXPECT_EQ(app.Closing().problems, shown);
  EXPECT_TRUE(QDir(dir.filePath(U("数据库备份"))).entryList(QDir::Files).isEmpty());
}

}  // namespace
}  // namespace qunbot
