// DailyWorkDialog: the window's dialog "日常工作" with the operator's daily work in tabs: 智能回复
// (the rows of `智能回复` and the questions that found no answer), 定时发送 (the clock-time
// schedules), 好友申请 (requests waiting while automatic acceptance is off) and 备份 (the daily
// backup). Each tab is a widget of its own (ui/daily_*_tab.h); more tabs may be added with AddTab.
//
// Every change goes through the robot's own calls, the same ones the web console's API makes
// (console/daily_api.h); a change the robot refuses leaves its reason in the tab's note line and
// changes nothing. Opening the dialog, and its 刷新 button, read everything anew.
//
// Threads: create and use on the window thread. The robot must outlive the dialog. Reading and
// writing the answers holds the store's lock for one walk of `智能回复` (a short table).
#ifndef QUNBOT_UI_DAILY_WORK_DIALOG_H_
#define QUNBOT_UI_DAILY_WORK_DIALOG_H_

#include <QDialog>
#include <functional>
#include <vector>

class QTabWidget;

namespace qunbot {

class Robot;

class DailyWorkDialog : public QDialog {
 public:
  DailyWorkDialog(Robot& robot, QWidget* parent);

  // Shows the dialog with everything read anew.
  void Open();
  void Refresh();
  // Adds a tab; `refresh` (may be empty) runs with Refresh.
  void AddTab(QWidget* page, const QString& title, std::function<void()> refresh);
  QTabWidget* Tabs() const { return tabs_; }

 private:
  QTabWidget* tabs_;
  std::vector<std::function<void()>> refreshers_;
};

}  // namespace qunbot

#endif  // QUNBOT_UI_DAILY_WORK_DIALOG_H_
