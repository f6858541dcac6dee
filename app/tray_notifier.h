// TrayNotifier: the program's icon in the desktop's notification area and its balloon notices,
// on QSystemTrayIcon.
//
// The icon record mirrors the fields the robot fills (window, id, flags, callback message, icon,
// tip, balloon text, title and kind). The tip, text and title hold local text of at most 127, 255
// and 63 bytes as code page 936 counts them (Cp936Length: a GBK character two, a character the
// code page lacks one, as the "?" it was); longer texts are cut at a character boundary. A balloon can only show
// once AddIcon has been given a window; before that ShowBalloon returns false and records nothing.
// After it, every balloon is recorded (Balloons) for the log and the tests, also where the desktop
// has no tray: there AddIcon and ShowBalloon answer false. A second AddIcon while the icon is in
// the tray fails and leaves it as it was. Nothing ever removes the icon before exit.
//
// Threads: the methods that touch the tray or make icons (AddIcon, ShowBalloon, SetIcon,
// IconFromIcoBytes) must run on the window thread (the window view shows workers' changes there);
// Record, Balloons and FitField may be called from any thread. One mutex guards the record from its first write to the tray's
// answer.
#ifndef QUNBOT_APP_TRAY_NOTIFIER_H_
#define QUNBOT_APP_TRAY_NOTIFIER_H_

#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QSystemTrayIcon;

namespace qunbot {

struct TrayIconRecord {
  static constexpr size_t kTipBytes = 128, kInfoBytes = 256, kTitleBytes = 64;
  static constexpr unsigned kCallbackMessage = 11685;
  static constexpr unsigned kFlagsIcon = 7, kFlagsBalloon = 16;

  unsigned cbSize = 0;
  QWidget* hWnd = nullptr;
  unsigned uID = 0;
  unsigned uFlags = 0;
  unsigned uCallbackMessage = 0;
  QIcon hIcon;
  std::string szTip;        // at most kTipBytes - 1 bytes of code page 936
  unsigned dwState = 0, dwStateMask = 0;
  std::string szInfo;       // at most kInfoBytes - 1 bytes of code page 936
  unsigned uTimeout = 0;
  std::string szInfoTitle;  // at most kTitleBytes - 1 bytes of code page 936
  unsigned dwInfoFlags = 0;
};

struct Balloon {
  std::string title;  // local text, as stored in the record
  std::string text;
  int kind = 0;
  bool shown = false;  // the tray's answer
};

class TrayNotifier {
 public:
  TrayNotifier();
  ~TrayNotifier();  // leaves the icon where it is until the process ends
  TrayNotifier(const TrayNotifier&) = delete;
  TrayNotifier& operator=(const TrayNotifier&) = delete;

  // Adds the icon for `window` with the icon file bytes (the window's icon when empty) and `tip`.
  bool AddIcon(QWidget* window, const std::string& icoBytes, const std::string& tip);
  // The image `index` of an icon file; a null icon when the bytes hold no such image. Never reads
  // outside `bytes`. `width` and `height` receive the entry's size (256 for 0).
  static QIcon IconFromIcoBytes(const std::string& bytes, int index, int* width, int* height);
  // kind: 0 none, 1 information, 2 warning, 3 error.
  bool ShowBalloon(const std::string& title, const std::string& text, int kind = 0);
  bool SetIcon(const std::string& icoBytes);

  TrayIconRecord Record() const;
  std::vector<Balloon> Balloons() const;
  // `text` cut to at most `fieldBytes` - 1 bytes of code page 936 without splitting a character.
  static std::string FitField(const std::string& text, size_t fieldBytes);

 private:
  mutable std::mutex mutex_;
  TrayIconRecord record_;            // guarded by mutex_
  std::vector<Balloon> balloons_;    // guarded by mutex_
  std::unique_ptr<QSystemTrayIcon> tray_;  // created by the first successful AddIcon
};

}  // namespace qunbot

#endif  // QUNBOT_APP_TRAY_NOTIFIER_H_
