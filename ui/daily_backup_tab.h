// The "备份" tab of the dialog 日常工作: the daily backup's time (HH:MM, this machine's time) and
// how many days copies are kept (0: all), a button to save them, one to make a copy now, and the
// copies in 数据库备份 (newest first). A bad time is refused with its reason in the note line.
//
// Threads: the window thread; the robot must outlive the tab.
#ifndef QUNBOT_UI_DAILY_BACKUP_TAB_H_
#define QUNBOT_UI_DAILY_BACKUP_TAB_H_

#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;

namespace qunbot {

class Robot;

class DailyBackupTab : public QWidget {
 public:
  DailyBackupTab(Robot& robot, QWidget* parent);
  void Refresh();
  // Saves the form's settings; false when refused (the note line says why).
  bool Save();

 private:
  Robot& robot_;
  QLineEdit* time_;
  QSpinBox* keepDays_;
  QListWidget* copies_;
  QLabel* note_;
};

}  // namespace qunbot

#endif  // QUNBOT_UI_DAILY_BACKUP_TAB_H_
