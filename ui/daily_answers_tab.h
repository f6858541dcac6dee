// The "智能回复" tab of the dialog 日常工作: the rows of `智能回复` (问题, 答案) in table order, a
// form to add a row or change the chosen one, a delete button, and the questions to the robot that
// found no answer (newest first), of which one can be taken into the form to answer it. A question
// written as a pattern must be a valid one; a text too long for its column is refused with the
// store's reason in the note line, nothing written.
//
// Threads: the window thread; the robot must outlive the tab.
#ifndef QUNBOT_UI_DAILY_ANSWERS_TAB_H_
#define QUNBOT_UI_DAILY_ANSWERS_TAB_H_

#include <QWidget>
#include <cstdint>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableWidget;

namespace qunbot {

class Robot;

class DailyAnswersTab : public QWidget {
 public:
  DailyAnswersTab(Robot& robot, QWidget* parent);
  void Refresh();
  // The form's gestures (also for tests): add the form's row, change the chosen row with it, delete
  // the chosen row. False when refused (the note line says why).
  bool Add();
  bool ChangeChosen();
  bool DeleteChosen();

 private:
  void Choose();
  bool Done(const std::string& why);

  Robot& robot_;
  QTableWidget* rows_;
  QLineEdit* question_;
  QPlainTextEdit* answer_;
  QTableWidget* unanswered_;
  QLabel* note_;
  std::vector<int64_t> ids_;  // the rows' ids, in table order
};

}  // namespace qunbot

#endif  // QUNBOT_UI_DAILY_ANSWERS_TAB_H_
