// An in-memory main window for the robot's tests: controls, lists, log, balloons, sound.
//
// Thread-safe (one mutex), so a loop worker and the test thread may both use it.
#ifndef QUNBOT_TESTS_ROBOT_FAKE_WINDOW_H_
#define QUNBOT_TESTS_ROBOT_FAKE_WINDOW_H_

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "robot/window_port.h"

namespace qunbot::testing {

// The defaulted == lets a test compare a whole balloon in one EXPECT_EQ, as the friend request
// test does with its last balloon.
struct Balloon {
  std::string title;
  std::string text;
  int kind = 0;
  bool operator==(const Balloon&) const = default;
};

// Keeps every control, box and list in maps keyed by name. Reading a name that was never set
// creates it empty, unticked or row-less instead of failing. Setter methods change that state,
// while the helpers below read it back for assertions or seed group and admin rows.
class FakeWindow : public WindowPort {
 public:
  struct Row {
    std::vector<std::string> cells;
    bool ticked = false;
  };

  std::string ControlText(const std::string& control) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_[control];
  }
  void SetControlText(const std::string& control, const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    texts_[control] = text;
  }
  // Each read is logged in checkReads_ before answering, so a test can assert which boxes a rule
  // consulted and in what order. A box never set reads false.
  bool IsChecked(const std::string& box) override {
    std::lock_guard<std::mutex> lock(mutex_);
    checkReads_.push_back(box);
    return checks_[box];
  }
  void SetChecked(const std::string& box, bool checked) override {
    std::lock_guard<std::mutex> lock(mutex_);
    checks_[box] = checked;
  }
  int RowCount(const std::string& list) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(lists_[list].size());
  }
  // A row or column out of range gives "" rather than throwing, which matches reading an empty
  // cell.
  std::string CellText(const std::string& list, int row, int column) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& rows = lists_[list];
    if (row < 0 || row >= static_cast<int>(rows.size())) return "";
    auto& cells = rows[row].cells;
    return column >= 0 && column < static_cast<int>(cells.size()) ? cells[column] : "";
  }
  void SetCellText(const std::string& list, int row, int column,
                   const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& rows = lists_[list];
    // Writes to a missing row or a negative column are dropped, but a short row grows. For
    // example, setting column 4 on a row with 2 cells leaves 5 cells, with columns 2 and 3 empty.
    if (row < 0 || row >= static_cast<int>(rows.size()) || column < 0) return;
    auto& cells = rows[row].cells;
    if (column >= static_cast<int>(cells.size())) cells.resize(column + 1);
    cells[column] = text;
  }
  bool IsRowTicked(const std::string& list, int row) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& rows = lists_[list];
    return row >= 0 && row < static_cast<int>(rows.size()) && rows[row].ticked;
  }
  void SetRowTicked(const std::string& list, int row, bool ticked) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& rows = lists_[list];
    if (row >= 0 && row < static_cast<int>(rows.size())) rows[row].ticked = ticked;
  }
  int AppendRow(const std::string& list, const std::string& caption) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // The caption becomes column 0 of an unticked row, and the returned index is that new last
    // row.
    lists_[list].push_back({{caption}, false});
    return static_cast<int>(lists_[list].size()) - 1;
  }
  void DeleteRow(const std::string& list, int row) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& rows = lists_[list];
    if (row >= 0 && row < static_cast<int>(rows.size())) rows.erase(rows.begin() + row);
  }
  void DeleteAllRows(const std::string& list) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lists_[list].clear();
  }
  void DeleteMatchingRows(const std::string& list,
                          const std::vector<std::pair<int, std::string>>& cells) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // A row is removed only when every (column, text) pair matches. A row too short to hold a
    // listed column is kept. An empty pair list matches every row and so clears the list.
    std::erase_if(lists_[list], [&](const Row& row) {
      for (const auto& [column, text] : cells) {
        if (column >= static_cast<int>(row.cells.size()) || row.cells[column] != text) return false;
      }
      return true;
    });
  }
  void AppendLog(const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.push_back(text);
  }
  // AddTrayIcon always reports success, and NoticeBox always answers 1, so code that branches on
  // those results takes the same branch in every test.
  bool AddTrayIcon(const std::string&) override { return true; }
  bool ShowBalloon(const std::string& title, const std::string& text, int kind) override {
    std::lock_guard<std::mutex> lock(mutex_);
    balloons_.push_back({title, text, kind});
    return true;
  }
  void PlayAlertSound() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++sounds_;
  }
  void SetTitle(const std::string& title) override {
    std::lock_guard<std::mutex> lock(mutex_);
    title_ = title;
  }
  void SetTimerInterval(const std::string& timer, int ms) override {
    std::lock_guard<std::mutex> lock(mutex_);
    timers_[timer] = ms;
  }
  void ShowPicture(const std::string&, const std::string&) override {}
  int NoticeBox(int, const std::string&) override { return 1; }
  void PumpingWait(double seconds) override {
    // Sleeps for real, so a rule that waits makes its test wait that long too.
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }

  // --- Test helpers ---
  // Adds a group row (序号, 群名称, username, 总邀请, 计次邀请) with its tick.
  void AddGroup(const std::string& name, const std::string& userName, bool ticked) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& rows = lists_["超级列表框_微信群"];
    // The 序号 cell is the row count plus one at insertion, so numbering runs from 1 in append
    // order; both invite totals start empty.
    rows.push_back({{std::to_string(rows.size() + 1), name, userName, "", ""}, ticked});
  }
  // Adds an admin row (序号, 所在群, 群id, 群昵称, id).
  void AddAdmin(const std::string& groupId, const std::string& nick, const std::string& userName) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& rows = lists_["超级列表框_管理员"];
    // 所在群 is left empty; rows are matched by group id and user name.
    rows.push_back({{std::to_string(rows.size() + 1), "", groupId, nick, userName}, false});
  }
  // Log lines without their NowText stamp.
  std::vector<std::string> LogTexts() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> texts;
    // StripStamp needs at least the year, month and day parts; a line without them comes back
    // whole.
    for (const std::string& line : log_) texts.push_back(StripStamp(line));
    return texts;
  }
  std::vector<Balloon> Balloons() {
    std::lock_guard<std::mutex> lock(mutex_);
    return balloons_;
  }
  int Sounds() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sounds_;
  }
  std::string Title() {
    std::lock_guard<std::mutex> lock(mutex_);
    return title_;
  }
  std::vector<Row> Rows(const std::string& list) {
    std::lock_guard<std::mutex> lock(mutex_);
    return lists_[list];
  }
  std::vector<std::string> CheckReads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return checkReads_;
  }
  // Clears only what rules record: log, balloons, sounds and box reads. Controls, lists, ticks,
  // title and timers survive, so setup done once carries over between table cases.
  void ClearRecords() {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.clear();
    balloons_.clear();
    sounds_ = 0;
    checkReads_.clear();
  }

  // Removes a leading NowText stamp ("2016年5月3日15时4分5秒" and its shorter forms).
  static std::string StripStamp(const std::string& line);

 private:
  // Guards every member, so a loop worker and the test thread may call in at the same time.
  std::mutex mutex_;
  std::map<std::string, std::string> texts_;
  std::map<std::string, bool> checks_;
  std::map<std::string, std::vector<Row>> lists_;
  std::map<std::string, int> timers_;
  std::vector<std::string> log_;
  std::vector<Balloon> balloons_;
  std::vector<std::string> checkReads_;
  int sounds_ = 0;
  std::string title_;
};

}  // namespace qunbot::testing

#endif  // QUNBOT_TESTS_ROBOT_FAKE_WINDOW_H_
