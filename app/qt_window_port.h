// QtWindowPort: the robot's window interface on the real main window.
//
// A call made on the window thread runs at once; a call from any other thread is carried to the
// window thread (Qt::BlockingQueuedConnection) and the caller waits for its answer. The window
// thread never waits for a worker. After Close() (the window is going away) calls from workers
// return the neutral answer at once instead of waiting, so no worker can hang on a window that no
// longer serves events; calls already queued still run while events are processed.
//
// Every log line also goes to the log sink (the running log file) on the calling thread; a
// message the sink returns (it could not write) is added to the log box after the line.
//
// Modal boxes go through a replaceable NoticeHandler (tests record and answer them); the default
// shows a QMessageBox titled "友情提示". Control names and texts are code page 936; unknown names
// read as empty / false / 0 and writes to them do nothing.
#ifndef QUNBOT_APP_QT_WINDOW_PORT_H_
#define QUNBOT_APP_QT_WINDOW_PORT_H_

#include <QObject>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <functional>
#include <type_traits>

#include "robot/window_port.h"

class QWidget;

namespace qunbot {

class MainWindow;
class TrayNotifier;
class AlertSound;
class ReportList;

// Shows a modal box with `icon` (48: warning with OK) and `text`; returns the button pressed
// (1 for OK). Runs on the window thread.
using NoticeHandler = std::function<int(int icon, const QString& text)>;
// Keeps a log line elsewhere; returns "" or a line of its own to show (local text, "\r\n" ended).
using LogSink = std::function<std::string(const std::string& line)>;
int ShowNoticeMessageBox(QWidget* parent, int icon, const QString& text);

class QtWindowPort : public QObject, public WindowPort {
  Q_OBJECT
 public:
  // Create on the window thread; `window` and `tray` must outlive the port or be closed first.
  QtWindowPort(MainWindow* window, TrayNotifier* tray);
  ~QtWindowPort() override;

  void SetNoticeHandler(NoticeHandler handler);
  // Set before any worker starts.
  void SetLogSink(LogSink sink) { log_sink_ = std::move(sink); }
  // From now on, calls from other threads answer neutrally without waiting.
  void Close() { closed_ = true; }
  bool IsClosed() const { return closed_; }
  AlertSound* Sound() const { return sound_; }

  std::string ControlText(const std::string& control) override;
  void SetControlText(const std::string& control, const std::string& text) override;
  bool IsChecked(const std::string& checkBox) override;
  void SetChecked(const std::string& checkBox, bool checked) override;
  int RowCount(const std::string& list) override;
  std::string CellText(const std::string& list, int row, int column) override;
  void SetCellText(const std::string& list, int row, int column, const std::string& text) override;
  bool IsRowTicked(const std::string& list, int row) override;
  void SetRowTicked(const std::string& list, int row, bool ticked) override;
  int AppendRow(const std::string& list, const std::string& caption) override;
  void DeleteRow(const std::string& list, int row) override;
  void DeleteAllRows(const std::string& list) override;
  void DeleteMatchingRows(const std::string& list, const std::vector<std::pair<int, std::string>>& cells) override;
  void AppendLog(const std::string& text) override;
  bool AddTrayIcon(const std::string& tip) override;
  bool ShowBalloon(const std::string& title, const std::string& text, int kind) override;
  void PlayAlertSound() override;
  void SetTitle(const std::string& title) override;
  void SetTimerInterval(const std::string& timer, int milliseconds) override;
  void ShowPicture(const std::string& control, const std::string& bytes) override;
  int NoticeBox(int icon, const std::string& text) override;
  void PumpingWait(double seconds) override;

 private:
  template <typename F>
  auto OnWindow(F&& work) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if (QThread::currentThread() == thread()) return work();
    if (closed_) return R();
    if constexpr (std::is_void_v<R>) {
      QMetaObject::invokeMethod(this, [&] { work(); }, Qt::BlockingQueuedConnection);
    } else {
      R result{};
      QMetaObject::invokeMethod(this, [&] { result = work(); }, Qt::BlockingQueuedConnection);
      return result;
    }
  }
  ReportList* List(const std::string& name) const;

  QPointer<MainWindow> window_;
  TrayNotifier* tray_;
  AlertSound* sound_;
  NoticeHandler notice_;
  LogSink log_sink_;
  std::atomic<bool> closed_{false};
};

}  // namespace qunbot

#endif  // QUNBOT_APP_QT_WINDOW_PORT_H_
