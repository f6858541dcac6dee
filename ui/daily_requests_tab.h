// The "好友申请" tab of the dialog 日常工作: the friend requests that came while automatic
// acceptance was off (时间, 名字, 申请内容; names as a view shows them), and two buttons: accept the
// chosen one (the greeting follows, as for an automatic acceptance) or ignore it.
//
// Threads: the window thread; the robot must outlive the tab.
#ifndef QUNBOT_UI_DAILY_REQUESTS_TAB_H_
#define QUNBOT_UI_DAILY_REQUESTS_TAB_H_

#include <QWidget>
#include <vector>

class QTableWidget;

namespace qunbot {

class Robot;

class DailyRequestsTab : public QWidget {
 public:
  DailyRequestsTab(Robot& robot, QWidget* parent);
  void Refresh();
  // Accepts or ignores the chosen request; false when none is chosen or it is gone.
  bool AnswerChosen(bool accept);

 private:
  Robot& robot_;
  QTableWidget* rows_;
  std::vector<int> ids_;
};

}  // namespace qunbot

#endif  // QUNBOT_UI_DAILY_REQUESTS_TAB_H_
