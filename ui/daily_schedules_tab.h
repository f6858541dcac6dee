// The "定时发送" tab of the dialog 日常工作: the clock-time schedules (开, 日期, 时间, 群, 图片,
// 文字) and a form for one: days (每天, 工作日 or weekday numbers "1,3,5"), a time (HH:MM, this
// machine's time), the groups (the group list's names, ticked to choose; none ticked: every
// served group), a picture name, a text and on/off. A bad day or time is refused with its reason
// in the note line, nothing changed.
//
// Threads: the window thread; the robot must outlive the tab.
#ifndef QUNBOT_UI_DAILY_SCHEDULES_TAB_H_
#define QUNBOT_UI_DAILY_SCHEDULES_TAB_H_

#include <QWidget>
#include <vector>

#include "schedule/clock_schedule.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTableWidget;

namespace qunbot {

class Robot;

class DailySchedulesTab : public QWidget {
 public:
  DailySchedulesTab(Robot& robot, QWidget* parent);
  void Refresh();
  // The form's gestures (also for tests); false when refused (the note line says why).
  bool Add();
  bool ChangeChosen();
  bool DeleteChosen();

 private:
  ClockSchedule FromForm() const;
  void Choose();
  bool Done(const std::string& why);

  Robot& robot_;
  QTableWidget* rows_;
  QComboBox* days_;
  QLineEdit* time_;
  QListWidget* groups_;
  QLineEdit* picture_;
  QPlainTextEdit* text_;
  QCheckBox* on_;
  QLabel* note_;
  std::vector<ClockSchedule> shown_;
};

}  // namespace qunbot

#endif  // QUNBOT_UI_DAILY_SCHEDULES_TAB_H_
