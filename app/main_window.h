// MainWindow: the robot's one window at (50, 50), 700 × 750 or as much more as its texts need at the
// application's font, with every control of the form laid out (app/main_form.h), the
// three timers `时钟1` (stopped), `时钟2` (60000 ms) and `时钟3` (6000 ms), and the pop-up menu
// "菜单" with its six commands.
//
// The window only holds the controls; the application wires the handlers (creation, ticks,
// closing, lists). The first page of each tab control is made with the window; another page's
// controls when it first shows (or when Control looks for one of them), announced by `pageMade`.
// `closing` is emitted once, when the operator closes the window or Close() is called, before the
// window hides.
//
// Threads: the window thread only. Lookups of unknown names give nullptr.
#ifndef QUNBOT_APP_MAIN_WINDOW_H_
#define QUNBOT_APP_MAIN_WINDOW_H_

#include <QMenu>
#include <QStringList>
#include <QTimer>
#include <QWidget>

namespace qunbot {

class ReportList;
class PictureBox;

class MainWindow : public QWidget {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);

  // The control of that name, its page made first when it is still to be made (so every control
  // of the form can be found at any time).
  template <typename T>
  T* Control(const QString& name) {
    if (T* control = findChild<T*>(name)) return control;
    if (pagesToMake_.isEmpty()) return nullptr;
    MakeAllPages();
    return findChild<T*>(name);
  }
  // The control of that name when it has been made; never makes a page.
  template <typename T>
  T* Made(const QString& name) const {
    return findChild<T*>(name);
  }
  ReportList* List(const QString& name);
  // Makes the controls of every page not shown yet.
  void MakeAllPages();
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
  // The window has been painted for the first time (emitted once, from the event loop).
  void firstPainted();
  // The controls of a tab page were made (the page is about to show for the first time, or
  // MakeAllPages ran): views bind them.
  void pageMade(QWidget* page);

 protected:
  bool event(QEvent* event) override;  // keeps the smallest size what the layout needs
  void closeEvent(QCloseEvent* event) override;

 private:
  void MakePage(const QString& page);

  QMenu* menu_;
  QStringList pagesToMake_;  // the tab pages whose controls are still to be made
  bool closing_emitted_ = false;
  bool painted_ = false;
};

}  // namespace qunbot

#endif  // QUNBOT_APP_MAIN_WINDOW_H_
