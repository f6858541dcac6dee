// RobotApp: the program's spine. Owns the process-wide objects (the client, the tray, the store,
// the shared context), the main window with its window port and operator lists, and runs the
// window's creation and closing steps, the three timers' ticks (时钟1 here, 时钟2 the minute
// counter and timed broadcast, 时钟3 the session refresh) and the QR picture click.
//
// Start-up (Start): restrict the process to the first processor, open the store (first start:
// the notice "建立数据库" and the log line), load 配置.ini (the settings, and the served groups and
// admins that each login re-attaches), show the window, then fetch the QR code and poll it on a
// worker so the window stays responsive. Every log line also goes to the running log file in
// 监控记录 as it is written (robot/running_log.h); the served lists are saved as they change. Closing (when the window closes, or on
// SIGINT / SIGTERM through Close()) runs once: close the store, copy 数据库.mdb into 数据库备份 as
// DateTimeStamp + "数据库.mdb", write the log box as code page 936 bytes into 监控记录 as
// DateTimeStamp + ".txt", save 配置.ini (the served lists too). A missing 数据库备份 is neither
// created nor reported; 监控记录 exists once the running log has written to it.
//
// Threads: create and use on the window thread (the thread of the QApplication). Workers reach the
// window only through the port. Shutdown() keeps serving events while the workers end; the object
// may be destroyed only after it has returned true.
#ifndef QUNBOT_APP_ROBOT_APP_H_
#define QUNBOT_APP_ROBOT_APP_H_

#include <QObject>
#include <QString>
#include <filesystem>
#include <memory>
#include <random>

#include "robot/robot_context.h"
#include "robot/worker.h"
#include "webwx/service_config.h"

namespace qunbot {

class WebWxClient;
class InvitationStore;
class TrayNotifier;
class MainWindow;
class QtWindowPort;
class OperatorLists;
class MinuteTicker;
class RunningLog;
class ServedListsSaver;

struct AppOptions {
  std::filesystem::path runDir;
  ServiceConfig service = DefaultServiceConfig();
  bool restrictToFirstCpu = true;
};

// What the closing steps wrote (empty paths for what was skipped).
struct ClosingResult {
  QString backupFile;
  QString logFile;
  bool settingsSaved = false;
};

class RobotApp : public QObject {
  Q_OBJECT
 public:
  explicit RobotApp(AppOptions options);
  ~RobotApp() override;

  // Runs the creation steps and shows the window.
  void Start();
  // Closes the window (the closing steps run once).
  void Close();
  // Stops the workers and serves events until they have ended or `waitMs` has passed; true when
  // none is left running.
  bool Shutdown(int waitMs);

  MainWindow& Window() const { return *window_; }
  QtWindowPort& Port() const { return *port_; }
  TrayNotifier& Tray() const { return *tray_; }
  OperatorLists& Lists() const { return *lists_; }
  ServedListsSaver& Saver() const { return *saver_; }
  RobotContext& Context() { return context_; }
  const ClosingResult& Closing() const { return closing_; }
  bool Closed() const { return closed_; }

  // The timer 1 tick: a sync check (never waits), then a new random interval in [10000, 50000].
  void OnTimer1();
  // The QR picture click: stop the loop, fetch and show a new code, poll it (on a worker).
  void OnQrPictureClicked();

 signals:
  void closed();

 private:
  void OnClosing();
  QString Stamp() const;

  AppOptions options_;
  std::unique_ptr<WebWxClient> client_;
  std::unique_ptr<TrayNotifier> tray_;
  std::unique_ptr<InvitationStore> store_;
  std::unique_ptr<RunningLog> running_log_;
  RobotContext context_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<QtWindowPort> port_;
  OperatorLists* lists_ = nullptr;  // owned by the window
  ServedListsSaver* saver_ = nullptr;  // owned by the window
  std::unique_ptr<MinuteTicker> ticker_;  // 时钟2: caption and timed broadcast
  WorkerHandle login_thread_;       // LoginThread
  std::mt19937 random_;
  ClosingResult closing_;
  bool closed_ = false;
  bool starting_ = false;           // inside the creation steps (a notice may be open)
  bool close_after_start_ = false;  // a quit signal came during them
};

}  // namespace qunbot

#endif  // QUNBOT_APP_ROBOT_APP_H_
