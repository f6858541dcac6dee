// window_shots: the pictures of the window for the documentation, taken offscreen during the demo.
//
//   QT_QPA_PLATFORM=offscreen [QT_SCALE_FACTOR=1.5] window_shots OUTDIR TAG
//
// Plays the demo (simulator in this process, a fresh run folder) in the real window and writes
// OUTDIR/window-TAG.png (the window at its smallest size once the demo group has had a few
// events), OUTDIR/window-TAG-enlarged.png (the same window half as large again) and, for TAG 100,
// OUTDIR/first-start-notice.png (the first start's box "建立数据库", made as the window makes it) and OUTDIR/chart.png (the invitation
// chart of every served group). Exit status 1 when the demo does not get that far in 3 minutes.
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPixmap>
#include <QThread>
#include <cstdio>
#include <functional>

#include "app/chart_dialog.h"
#include "app/demo.h"
#include "app/main_window.h"
#include "app/qt_chinese.h"
#include "app/robot_app.h"
#include "ui/report_list.h"

namespace {

// Serves events until `done` or the time is up.
bool WaitFor(const std::function<bool()>& done, int ms = 180000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(20);
  }
  return true;
}

bool Save(QWidget* widget, const QString& path) {
  const bool saved = widget->grab().save(path);
  std::printf("%s %s (%dx%d)\n", saved ? "wrote" : "could not write", qPrintable(path), widget->width(), widget->height());
  return saved;
}

QMessageBox* OpenBox() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) return box;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: window_shots OUTDIR TAG\n");
    return 2;
  }
  QApplication application(argc, argv);
  qunbot::InstallQtChinese();
  const QString out = QString::fromLocal8Bit(argv[1]);
  const QString tag = QString::fromLocal8Bit(argv[2]);

  qunbot::Demo demo;
  qunbot::AppOptions options;
  options.restrictToFirstCpu = false;
  std::string error;
  if (!demo.Prepare({}, &error) || !demo.Fill(&options, &error)) {
    std::fprintf(stderr, "demo: %s\n", error.c_str());
    return 1;
  }
  qunbot::RobotApp app(options);
  app.Window().show();
  app.Start();
  demo.Run(app.Bot(), 0, false);

  // The first start's box, as the window shows it (the demo's folder may already hold a database).
  bool ok = true;
  if (tag == QStringLiteral("100")) {
    QMessageBox notice(QMessageBox::Warning, QString::fromUtf8("友情提示"), QString::fromUtf8("建立数据库"),
                       QMessageBox::Ok, &app.Window());
    notice.show();
    QCoreApplication::processEvents();
    ok = Save(&notice, out + QStringLiteral("/first-start-notice.png"));
  }
  if (QMessageBox* box = OpenBox()) box->accept();

  // A few of the demo's events: the group list filled, the group ticked, rows in the log.
  qunbot::ReportList* groups = app.Window().List(QString::fromUtf8("超级列表框_微信群"));
  ok = ok && WaitFor([&] { return groups->RowCount() > 0 && groups->IsTicked(0); });
  ok = ok && WaitFor([&] {
         return app.Window().Control<QWidget>(QString::fromUtf8("编辑框_jilu"))->property("plainText")
                    .toString().count(QString::fromUtf8("【演示】")) >= 6;
       });
  if (ok) {
    groups->setCurrentItem(groups->topLevelItem(0));
    ok = Save(&app.Window(), out + QStringLiteral("/window-%1.png").arg(tag));
    app.Window().resize(app.Window().size() * 3 / 2);
    QCoreApplication::processEvents();
    ok = ok && Save(&app.Window(), out + QStringLiteral("/window-%1-enlarged.png").arg(tag));
  }
  if (ok && tag == QStringLiteral("100")) {
    // The chart once the demo's invitations have come.
    ok = WaitFor([&] {
      return app.Window().Control<QWidget>(QString::fromUtf8("编辑框_jilu"))->property("plainText").toString()
                 .count(QString::fromUtf8("【演示】")) >= 14;
    });
    bool shown = false;
    QObject::connect(&app.Chart(), &qunbot::ChartDialog::chartShown, [&] { shown = true; });
    app.Chart().Open();
    ok = WaitFor([&] { return shown; }, 60000) && Save(&app.Chart(), out + QStringLiteral("/chart.png"));
  }
  demo.Stop();
  app.Close();
  app.Shutdown(5000);
  return ok ? 0 : 1;
}
