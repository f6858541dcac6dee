// The robot's one way to reach the main window.
//
// Every setting lives in a window control and is read at the moment of use; the lists, the log
// box, the balloons, the alert sound, the caption, the timers and the QR picture are changed
// through this interface too. The Qt main window implements it by running each call on the
// window thread while the calling worker waits; unit tests implement it in memory.
//
// Threads: every method may be called from any thread. An implementation never calls back into
// the robot. Callers must not hold a lock that the window thread may need while they call.
//
// Texts and control names are code page 936 byte strings, like every text of the core. A name
// that names no control reads as empty text / false / 0 rows, and writes to it do nothing.
#ifndef QUNBOT_ROBOT_WINDOW_PORT_H_
#define QUNBOT_ROBOT_WINDOW_PORT_H_

#include <string>
#include <utility>
#include <vector>

namespace qunbot {

class WindowPort {
 public:
  virtual ~WindowPort() = default;

  // Text boxes, labels and check boxes, by control name.
  virtual std::string ControlText(const std::string& control) = 0;
  virtual void SetControlText(const std::string& control, const std::string& text) = 0;
  virtual bool IsChecked(const std::string& checkBox) = 0;
  virtual void SetChecked(const std::string& checkBox, bool checked) = 0;

  // Report lists (`超级列表框_…`): rows from 0, columns from 0. A row's tick is its check box.
  virtual int RowCount(const std::string& list) = 0;
  virtual std::string CellText(const std::string& list, int row, int column) = 0;
  virtual void SetCellText(const std::string& list, int row, int column,
                           const std::string& text) = 0;
  virtual bool IsRowTicked(const std::string& list, int row) = 0;
  virtual void SetRowTicked(const std::string& list, int row, bool ticked) = 0;
  // Appends an unticked row whose column 0 is `caption`; returns its index.
  virtual int AppendRow(const std::string& list, const std::string& caption) = 0;
  virtual void DeleteRow(const std::string& list, int row) = 0;
  virtual void DeleteAllRows(const std::string& list) = 0;
  // Deletes, in one step, every row whose cells in the given columns hold the given texts.
  virtual void DeleteMatchingRows(const std::string& list, const std::vector<std::pair<int, std::string>>& cells) = 0;

  // Appends `text` at the end of the log box `编辑框_jilu` (the caller supplies NowText and "\r\n").
  virtual void AppendLog(const std::string& text) = 0;
  // Adds the notification-area icon with its tip; false where the desktop has no tray.
  virtual bool AddTrayIcon(const std::string& tip) = 0;
  // A balloon notice; kind 1 information, 2 warning. False when it could not be shown.
  virtual bool ShowBalloon(const std::string& title, const std::string& text, int kind) = 0;
  // Starts the alert clip and returns at once; silent where there is no audio device.
  virtual void PlayAlertSound() = 0;
  // The main window's caption.
  virtual void SetTitle(const std::string& title) = 0;
  // `时钟1`, `时钟2`, `时钟3`: interval in milliseconds, 0 stops the timer.
  virtual void SetTimerInterval(const std::string& timer, int milliseconds) = 0;
  // Shows picture bytes (any format Qt reads) in a picture box; empty bytes clear it.
  virtual void ShowPicture(const std::string& control, const std::string& bytes) = 0;
  // Modal message box titled "友情提示" with the icon code (48: warning, OK button); returns the
  // button pressed. Blocks the caller until the operator answers.
  virtual int NoticeBox(int icon, const std::string& text) = 0;
  // Waits `seconds` while the calling thread's window events keep flowing (on a worker thread
  // this is a plain sleep).
  virtual void PumpingWait(double seconds) = 0;
};

}  // namespace qunbot

#endif  // QUNBOT_ROBOT_WINDOW_PORT_H_
