#include "app/robot_app.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <chrono>

#include "app/main_window.h"
#include "app/picture_box.h"
#include "app/platform.h"
#include "app/qt_window_port.h"
#include "app/served_lists_file.h"
#include "app/served_lists_saver.h"
#include "app/settings_file.h"
#include "app/tray_notifier.h"
#include "net/text_helpers.h"
#include "robot/log_line.h"
#include "robot/login_worker.h"
#include "robot/message_loop.h"
#include "robot/running_log.h"
#include "schedule/date_time_format.h"
#include "schedule/minute_tick.h"
#include "schedule/session_refresh.h"
#include "storage/invitation_store.h"
#include "ui/operator_lists.h"
#include "ui/qt_text.h"
#include "webwx/webwx_client.h"

namespace qunbot {
namespace {

QString PathText(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

}  // namespace

RobotApp::RobotApp(AppOptions options)
    : options_(std::move(options)),
      client_(std::make_unique<WebWxClient>(options_.service)),
      tray_(std::make_unique<TrayNotifier>()),
      random_(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())) {
  StoreReporter reporter;
  reporter.notice = [this](const std::string& text) { port_->NoticeBox(0, text); };
  reporter.log = [this](const std::string& line) { port_->AppendLog(RestampedLogLine(line)); };
  store_ = std::make_unique<InvitationStore>(std::move(reporter));
  running_log_ = std::make_unique<RunningLog>(options_.runDir);

  window_ = std::make_unique<MainWindow>();
  port_ = std::make_unique<QtWindowPort>(window_.get(), tray_.get());
  port_->SetLogSink([this](const std::string& line) { return running_log_->Append(line); });
  context_.client = client_.get();
  context_.store = store_.get();
  context_.window = port_.get();
  context_.runDir = options_.runDir;
  lists_ = new OperatorLists(context_, window_.get());
  saver_ = new ServedListsSaver(window_->List(QString::fromUtf8("超级列表框_微信群")),
                                window_->List(QString::fromUtf8("超级列表框_管理员")), context_.served,
                                options_.runDir, window_.get());

  connect(window_.get(), &MainWindow::closing, this, &RobotApp::OnClosing);
  ticker_ = std::make_unique<MinuteTicker>(context_);
  connect(window_->Timer(QString::fromUtf8("时钟1")), &QTimer::timeout, this, &RobotApp::OnTimer1);
  connect(window_->Timer(QString::fromUtf8("时钟2")), &QTimer::timeout, this, [this] { ticker_->Tick(); });
  connect(window_->Timer(QString::fromUtf8("时钟3")), &QTimer::timeout, this, [this] { StartSessionRefresh(context_); });
  connect(window_->QrPicture(), &PictureBox::clicked, this, &RobotApp::OnQrPictureClicked);
}

RobotApp::~RobotApp() {
  // The window and its lists go first; the port, store, tray and client after them.
  lists_ = nullptr;
  saver_ = nullptr;
  window_.reset();
}

void RobotApp::Start() {
  if (options_.restrictToFirstCpu) RestrictToFirstCpu();
  ClearWorkersStop();
  starting_ = true;
  store_->OpenInvitationStore(options_.runDir);  // may show the first-start notice
  LoadSettingsFile(options_.runDir, *port_);
  context_.served.SetKept(LoadServedListsFile(options_.runDir));
  context_.served.DetachAll();  // attached after the first login's group list
  starting_ = false;
  window_->show();
  if (close_after_start_) {
    Close();
    return;
  }
  // The code is fetched on a worker, so the window shows at once and stays responsive.
  login_thread_ = RestartLogin(context_);
}

void RobotApp::Close() {
  if (starting_) {
    // A quit signal while the first-start notice is open: the store is busy creating the file, so
    // answer the notice and close once the creation steps are done.
    close_after_start_ = true;
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    return;
  }
  if (window_) window_->close();
}

void RobotApp::OnTimer1() {
  client_->SyncCheck();
  std::uniform_int_distribution<int> interval(10000, 50000);
  random_.seed(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  window_->SetTimerInterval(QString::fromUtf8("时钟1"), interval(random_));
}

void RobotApp::OnQrPictureClicked() {
  if (closed_) return;
  login_thread_ = RestartLogin(context_);
}

QString RobotApp::Stamp() const { return FromLocal(DateTimeStamp()); }

void RobotApp::OnClosing() {
  if (closed_) return;
  closed_ = true;
  const QDir run(PathText(options_.runDir));
  const QString stamp = Stamp();  // one moment for both copies, so their names always pair up

  store_->CloseInvitationStore();

  const QString database = run.filePath(QString::fromUtf8("数据库.mdb"));
  const QString backups = run.filePath(QString::fromUtf8("数据库备份"));
  if (QFileInfo(backups).isDir() && QFileInfo::exists(database)) {
    const QString target = QDir(backups).filePath(stamp + QString::fromUtf8("数据库.mdb"));
    QFile::remove(target);
    if (QFile::copy(database, target)) closing_.backupFile = target;
  }

  const QString logs = run.filePath(QString::fromUtf8("监控记录"));
  if (QFileInfo(logs).isDir()) {
    const QString target = QDir(logs).filePath(stamp + QStringLiteral(".txt"));
    const std::string text = port_->ControlText(LocalOf("编辑框_jilu"));
    QFile file(target);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
        file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size())) {
      closing_.logFile = target;
    }
  }

  saver_->SaveNow();
  closing_.settingsSaved = SaveSettingsFile(options_.runDir, *port_);
  emit closed();
}

bool RobotApp::Shutdown(int waitMs) {
  RequestWorkersStop();
  BeginLogin();  // every login worker is now stale
  StartWorker([this] { StopMessageLoop(context_); });
  QElapsedTimer elapsed;
  elapsed.start();
  while (RunningWorkers() > 0 && elapsed.elapsed() < waitMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  QCoreApplication::processEvents();  // the results the last workers posted
  // From here on a worker that still runs gets neutral answers instead of waiting for the window.
  port_->Close();
  QCoreApplication::processEvents();
  return RunningWorkers() == 0;
}

}  // namespace qunbot
