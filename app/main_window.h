// MainWindow: the robot's one window at (50, 50), 700 × 750 or as much more as its texts need at the
// application's font, with every control of the form laid out (app/main_form.h), the
// three timers `时钟1` (stopped), `时钟2` (60000 ms) and `时钟3` (6000 ms), and the pop-up menu
// "菜单" with its six commands.
//
// The window only holds the controls; the application wires the handlers (creation, ticks,
// closing, lists). `closing` is emitted once, when the operator closes the window or Close() is
// called, before the window hides.
//
// Threads: the window thread only. Lookups of unknown names give nullptr.
#ifndef QUNBOT_APP_MAIN_WINDOW_H_
#define QUNBOT_APP_MAIN_WINDOW_H_

#include <QMenu>
#include <QTimer>
#include <QWidget>

namespace qunbot {

class ReportList;
class PictureBox;

class MainWindow : public QWidget {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);

  template <typename T>
  T* Control(const QString& name) const {
    return findChild<T*>(name);
  }
  ReportList* List(const QString& name) const;
  PictureBox* QrPicture() const;
  QTimer* Timer(const QString& name) const;
  // Interval in milliseconds; 0 stops the timer.
  void SetTimerInterval(const QString& name, int milliseconds);
  QMenu* MemberMenu() const { return menu_; }

  // The command texts of "菜单", in order.
  static const QStringList& MenuCommands();
  static QString InitialCaption();

 signals:
  void closing();

 protected:
  bool event(QEvent* event) override;  // keeps the smallest size what the layout needs
  void closeEvent(QCloseEvent* event) override;

 private:
  QMenu* menu_;
  bool closing_emitted_ = false;
};

}  // namespace qunbot

#endif  // QUNBOT_APP_MAIN_WINDOW_H_
