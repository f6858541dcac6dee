// RobotApp: the program with its window. Owns the client, the Robot (the state and the workers,
// robot/robot.h), the tray, and the main window with its view of the robot and the operator's list
// handlers; runs the window's closing through the robot's closing steps.
//
// Start: restrict the process to the first processor, then Robot::Start (the store, 配置.ini) and
// show the window; the login starts on a worker once the window has been painted (its first
// request loads the network libraries, which would otherwise compete with the window's start). Closing (when the window closes, or on a quit signal
// through Close()) runs once: the robot's closing steps (store closed, 数据库.mdb copied into
// 数据库备份, the log copied into 监控记录, 配置.ini saved); when a step failed, a box lists what
// failed (the closing-problem handler) and the program's status is 1; then `closed`.
//
// Threads: create and use on the window thread (the thread of the QApplication). Nothing here
// waits for a worker except Shutdown, which the program calls after the window has closed.
#ifndef QUNBOT_APP_ROBOT_APP_H_
#define QUNBOT_APP_ROBOT_APP_H_

#include <QObject>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_options.h"
#include "robot/robot.h"

namespace qunbot {

class WebWxClient;
class TrayNotifier;
class MainWindow;
class WindowView;
class OperatorLists;
class ChartDialog;
class DailyWorkDialog;
class StatisticsDialog;

// What the closing steps wrote (empty paths for what was skipped), and what failed.
struct AppClosing {
  QString backupFile;
  QString logFile;
  bool settingsSaved = false;
  QStringList problems;
};

// Shows what failed in the closing steps (the box titled "退出时出错"); returns when closed.
using ClosingProblemHandler = std::function<void(const QStringList& problems)>;

class RobotApp : public QObject {
  Q_OBJECT
 public:
  explicit RobotApp(AppOptions options);
  ~RobotApp() override;

  // Starts the robot and shows the window.
  void Start();
  // Closes the window (the closing steps run once).
  void Close();
  // Asks the workers to stop and waits (serving events) until they have ended or `waitMs` has
  // passed; true when none is left running.
  bool Shutdown(int waitMs);

  MainWindow& Window() const { return *window_; }
  WindowView& View() const { return *view_; }
  TrayNotifier& Tray() const { return *tray_; }
  OperatorLists& Lists() const { return *lists_; }
  // The dialogs, each made on first use (its button, or a call here).
  ChartDialog& Chart();
  DailyWorkDialog& Daily();
  StatisticsDialog& Statistics();
  Robot& Bot() { return *robot_; }
  const AppClosing& Closing() const { return closing_; }
  void SetClosingProblemHandler(ClosingProblemHandler handler) {
    closingProblem_ = std::move(handler);
  }
  bool Closed() const { return robot_->Closed(); }

  // The timer 1 tick (as the window's `时钟1` fires it).
  void OnTimer1();

 signals:
  void closed();

 private:
  void OnClosing();
  void StartLogin();  // once

  AppOptions options_;
  std::unique_ptr<WebWxClient> client_;
  std::unique_ptr<TrayNotifier> tray_;
  std::unique_ptr<Robot> robot_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<WindowView> view_;
  OperatorLists* lists_ = nullptr;  // owned by the window
  ChartDialog* chart_ = nullptr;    // owned by the window
  DailyWorkDialog* daily_ = nullptr;  // owned by the window
  StatisticsDialog* statistics_ = nullptr;  // owned by the window
  AppClosing closing_;
  bool loginStarted_ = false;
  ClosingProblemHandler closingProblem_;
};

// A path of the core as Qt shows it.
QString PathText(const std::filesystem::path& path);

}  // namespace qunbot

#endif  // QUNBOT_APP_ROBOT_APP_H_
