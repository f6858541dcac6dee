// A test's view of the robot's model: records what the views would show (log lines, balloons,
// sounds, notices) and edits the state as an operator would, by control and list names.
//
// Thread-safe (one mutex for the records): the loop's worker and the test thread may both use it.
// WaitFor awaits a condition on the records without sleeping: it wakes at every change.
#ifndef QUNBOT_TESTS_ROBOT_TEST_VIEW_H_
#define QUNBOT_TESTS_ROBOT_TEST_VIEW_H_

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "robot/state/robot_model.h"

namespace qunbot::testing {

struct Balloon {
  std::string title;
  std::string text;
  int kind = 0;
  bool operator==(const Balloon&) const = default;
};

class TestView {
 public:
  struct Row {
    std::vector<std::string> cells;
    bool ticked = false;
  };

  explicit TestView(RobotModel& model);
  ~TestView();

  // --- The operator's edits ---
  void SetControlText(const std::string& control, const std::string& text);
  void SetChecked(const std::string& control, bool checked);
  // Adds a group row (序号, 群名称, username, 总邀请, 计次邀请) with its tick.
  void AddGroup(const std::string& name, const std::string& userName, bool ticked);
  // Adds an admin row (序号, 所在群, 群id, 群昵称, id).
  void AddAdmin(const std::string& groupId, const std::string& nick, const std::string& userName);
  // Lists by name (超级列表框_…): rows from 0, columns from 0.
  int AppendRow(const std::string& list, const std::string& caption);
  void SetCellText(const std::string& list, int row, int column, const std::string& text);
  void SetRowTicked(const std::string& list, int row, bool ticked);
  void DeleteAllRows(const std::string& list);

  // --- What the views show ---
  std::vector<Row> Rows(const std::string& list);
  std::string StatusText() { return model_.StatusText(); }
  std::string Title() { return model_.Caption(); }
  // Log lines without their time stamp.
  std::vector<std::string> LogTexts();
  std::vector<Balloon> Balloons();
  std::vector<std::string> Notices();
  int Sounds();
  void ClearRecords();
  // Waits until `done` holds (checked at every change of the model) or `ms` have passed.
  bool WaitFor(const std::function<bool()>& done, int ms = 10000);

  // Removes a leading log time stamp ("2016年5月3日15时04分05秒 " and its shorter forms).
  static std::string StripStamp(const std::string& line);

 private:
  void OnChange(const Change& change);

  RobotModel& model_;
  int listener_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> log_;       // guarded by mutex_
  std::vector<Balloon> balloons_;      // guarded by mutex_
  std::vector<std::string> notices_;   // guarded by mutex_
  int sounds_ = 0;                     // guarded by mutex_
  long changes_ = 0;                   // guarded by mutex_
};

}  // namespace qunbot::testing

#endif  // QUNBOT_TESTS_ROBOT_TEST_VIEW_H_
