#include "app/robot_app.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "app/chart_dialog.h"
#include "app/statistics_dialog.h"
#include "app/main_window.h"
#include "app/platform.h"
#include "app/tray_notifier.h"
#include "app/window_view.h"
#include "ui/daily_work_dialog.h"
#include "ui/operator_lists.h"
#include "ui/qt_text.h"
#include "webwx/webwx_client.h"

namespace qunbot {

QString PathText(const std::filesystem::path& path) { return QString::fromStdU16String(path.u16string()); }

RobotApp::RobotApp(AppOptions options)
    : options_(std::move(options)),
      client_(std::make_unique<WebWxClient>(options_.service)),
      tray_(std::make_unique<TrayNotifier>()),
      robot_(std::make_unique<Robot>(RobotParts{.client = client_.get(), .runDir = options_.runDir})),
      window_(std::make_unique<MainWindow>()),
      view_(std::make_unique<WindowView>(*robot_, window_.get(), tray_.get())) {
  lists_ = new OperatorLists(*robot_, window_.get());
  // The dialogs are made when first opened: the window shows sooner and holds less until then.
  connect(window_->Control<QPushButton>(QString::fromUtf8("按钮_邀请图表")), &QPushButton::clicked, this,
          [this] { Chart().Open(); });
  connect(window_->Control<QPushButton>(QString::fromUtf8("按钮_日常工作")), &QPushButton::clicked, this,
          [this] { Daily().Open(); });
  connect(window_->Control<QPushButton>(QString::fromUtf8("按钮_群统计")), &QPushButton::clicked, this,
          [this] { Statistics().Open(); });
  connect(window_.get(), &MainWindow::closing, this, &RobotApp::OnClosing);
  closingProblem_ = [this](const QStringList& problems) {
    QMessageBox::warning(window_.get(), QString::fromUtf8("退出时出错"),
                         problems.join(QStringLiteral("\n")));
  };
}

RobotApp::~RobotApp() {
  // The view first (it stops listening), then the window; the robot's workers end with the robot.
  view_.reset();
  lists_ = nullptr;
  chart_ = nullptr;
  daily_ = nullptr;
  statistics_ = nullptr;
  window_.reset();
  robot_.reset();
}

ChartDialog& RobotApp::Chart() {
  if (chart_ == nullptr) chart_ = new ChartDialog(*robot_, window_.get());
  return *chart_;
}

DailyWorkDialog& RobotApp::Daily() {
  if (daily_ == nullptr) daily_ = new DailyWorkDialog(*robot_, window_.get());
  return *daily_;
}

StatisticsDialog& RobotApp::Statistics() {
  if (statistics_ == nullptr) statistics_ = new StatisticsDialog(*robot_, window_.get());
  return *statistics_;
}

void RobotApp::Start() {
  if (options_.restrictToFirstCpu) RestrictToFirstCpu();
  robot_->Start(options_.serveGroups, false);
  // The login (and with its first request the network libraries) once the window has been painted
  // and the events and timers already due have been served (a zero timer after the paint), or after
  // half a second should no paint come (a window kept hidden). The process keeps to one processor:
  // loading the libraries earlier would share it with what the window still has to do right after
  // its first paint.
  connect(window_.get(), &MainWindow::firstPainted, this,
          [this] { QTimer::singleShot(0, this, &RobotApp::StartLogin); });
  QTimer::singleShot(500, this, &RobotApp::StartLogin);
  window_->show();
}

void RobotApp::StartLogin() {
  if (loginStarted_ || robot_->Closed()) return;
  loginStarted_ = true;
  robot_->RestartLogin();
}

void RobotApp::Close() {
  if (window_) window_->close();
}

void RobotApp::OnTimer1() { robot_->OnTimer(RobotTimer::kSyncCheck); }

void RobotApp::OnClosing() {
  if (robot_->Closed()) return;
  const ClosingResult result = robot_->Close();
  if (!result.backupFile.empty()) closing_.backupFile = PathText(result.backupFile);
  if (!result.logFile.empty()) closing_.logFile = PathText(result.logFile);
  closing_.settingsSaved = result.settingsSaved;
  for (const std::string& problem : result.problems) closing_.problems << FromLocal(problem);
  if (!closing_.problems.isEmpty() && closingProblem_) closingProblem_(closing_.problems);
  emit closed();
}

bool RobotApp::Shutdown(int waitMs) {
  robot_->RequestStop();
  QElapsedTimer elapsed;
  elapsed.start();
  // No worker waits for the window; the events are served so that what the workers announced
  // last still shows.
  while (!robot_->WaitStopped(10) && elapsed.elapsed() < waitMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  QCoreApplication::processEvents();
  return robot_->WaitStopped(0);
}

}  // namespace qunbot
