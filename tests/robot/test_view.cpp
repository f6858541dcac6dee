/*
 * Implements TestView. It subscribes to the model on construction and unsubscribes on destruction.
 * OnChange records log lines, balloons, sounds and notices under one mutex and wakes WaitFor
 * through a condition variable and a change counter. Operator edits map control names to model
 * settings and list names to model lists, and list edits take a snapshot, change the copy and hand
 * whole lists back to the model. The readers return copies of the records, and LogTexts strips
 * each line's time stamp.
 */
#include "tests/robot/test_view.h"

#include <chrono>

namespace qunbot::testing {
namespace {

// Consumes digits followed by `unit` at `at`; true (and `at` moved) when both are there.
bool Take(const std::string& line, size_t& at, const std::string& unit) {
  // Example: for "5月3日" at 0, the digits end at 1, "月" matches there, and `at` moves just past
  // "月". With no digits or no unit, false is returned and `at` is left unchanged.
  size_t p = at;
  while (p < line.size() && line[p] >= '0' && line[p] <= '9') ++p;
  if (p == at || line.compare(p, unit.size(), unit) != 0) return false;
  at = p + unit.size();
  return true;
}

void SetCell(GroupRow& row, int column, const std::string& text) {
  // Pointers in column order. Columns outside 0..4 are ignored, and the other two overloads do the
  // same for their own column counts.
  std::string* cells[] = {&row.number, &row.name, &row.userName, &row.total, &row.sinceLast};
  if (column >= 0 && column < 5) *cells[column] = text;
}

void SetCell(MemberRow& row, int column, const std::string& text) {
  std::string* cells[] = {&row.number, &row.nick, &row.groupNick, &row.userName, &row.inviteCount, &row.groupName,
                          &row.groupId};
  if (column >= 0 && column < 7) *cells[column] = text;
}

void SetCell(AdminRow& row, int column, const std::string& text) {
  std::string* cells[] = {&row.number, &row.groupName, &row.groupId, &row.nick, &row.userName};
  if (column >= 0 && column < 5) *cells[column] = text;
}

template <typename R>
std::vector<TestView::Row> RowsOf(const std::vector<R>& rows) {
  std::vector<TestView::Row> out;
  // Relies on each row type providing Cells() and a ticked flag.
  for (const R& row : rows) out.push_back({row.Cells(), row.ticked});
  return out;
}

}  // namespace

TestView::TestView(RobotModel& model) : model_(model) {
  // The listener id is kept so the destructor can unsubscribe the same callback.
  listener_ = model_.Subscribe([this](const Change& change) { OnChange(change); });
}

TestView::~TestView() { model_.Unsubscribe(listener_); }

void TestView::OnChange(const Change& change) {
  std::lock_guard<std::mutex> lock(mutex_);
  switch (change.kind) {
    case ChangeKind::kLog: log_.push_back(change.text); break;
    case ChangeKind::kBalloon: balloons_.push_back({change.title, change.text, change.number}); break;
    case ChangeKind::kSound: ++sounds_; break;
    case ChangeKind::kNotice: notices_.push_back(change.text); break;
    // Other kinds are not recorded but still raise the change count below, so WaitFor re-checks
    // its condition on every model change.
    default: break;
  }
  ++changes_;
  changed_.notify_all();
}

void TestView::SetControlText(const std::string& control, const std::string& text) {
  // Control names that map to no setting are ignored.
  if (auto setting = SettingOfControl(control)) model_.SetText(*setting, text);
}

void TestView::SetChecked(const std::string& control, bool checked) {
  if (auto setting = SettingOfControl(control)) model_.SetOn(*setting, checked);
}

void TestView::AddGroup(const std::string& name, const std::string& userName, bool ticked) {
  std::vector<GroupRow> rows = model_.Snapshot().groups;
  // The row number is its 1-based position after the rows already there.
  rows.push_back({.number = std::to_string(rows.size() + 1), .name = name, .userName = userName, .ticked = ticked});
  model_.ReplaceGroups(std::move(rows));
}

void TestView::AddAdmin(const std::string& groupId, const std::string& nick, const std::string& userName) {
  const size_t count = model_.Snapshot().admins.size();
  model_.AppendAdmin({.number = std::to_string(count + 1), .groupId = groupId, .nick = nick, .userName = userName});
}

int TestView::AppendRow(const std::string& list, const std::string& caption) {
  RobotState state = model_.Snapshot();
  // Any list name other than groups or members appends to the admins. The result is the new row's
  // 0-based index.
  if (list == ListName(RobotList::kGroups)) {
    state.groups.push_back({.number = caption});
    model_.ReplaceGroups(state.groups);
    return static_cast<int>(state.groups.size()) - 1;
  }
  if (list == ListName(RobotList::kMembers)) {
    state.members.push_back({.number = caption});
    model_.ReplaceMembers(state.members);
    return static_cast<int>(state.members.size()) - 1;
  }
  state.admins.push_back({.number = caption});
  model_.ReplaceAdmins(state.admins);
  return static_cast<int>(state.admins.size()) - 1;
}

void TestView::SetCellText(const std::string& list, int row, int column, const std::string& text) {
  RobotState state = model_.Snapshot();
  auto edit = [&](auto& rows, auto replace) {
    // Rows outside the list leave the model untouched, and a column outside the row type's range
    // leaves the row unchanged but still replaces the list.
    if (row < 0 || row >= static_cast<int>(rows.size())) return;
    SetCell(rows[row], column, text);
    replace(rows);
  };
  if (list == ListName(RobotList::kGroups)) edit(state.groups, [&](auto& rows) { model_.ReplaceGroups(rows); });
  if (list == ListName(RobotList::kMembers)) edit(state.members, [&](auto& rows) { model_.ReplaceMembers(rows); });
  if (list == ListName(RobotList::kAdmins)) edit(state.admins, [&](auto& rows) { model_.ReplaceAdmins(rows); });
}

void TestView::SetRowTicked(const std::string& list, int row, bool ticked) {
  const RobotState state = model_.Snapshot();
  auto in = [&](const auto& rows) { return row >= 0 && row < static_cast<int>(rows.size()); };
  // Ticks go to the model by the row's id taken from the snapshot, not by its index.
  if (list == ListName(RobotList::kGroups) && in(state.groups)) model_.TickGroup(state.groups[row].id, ticked);
  if (list == ListName(RobotList::kMembers) && in(state.members)) model_.TickMember(state.members[row].id, ticked);
  if (list == ListName(RobotList::kAdmins) && in(state.admins)) model_.TickAdmin(state.admins[row].id, ticked);
}

void TestView::DeleteAllRows(const std::string& list) {
  if (list == ListName(RobotList::kGroups)) model_.ReplaceGroups({});
  if (list == ListName(RobotList::kMembers)) model_.ReplaceMembers({});
  if (list == ListName(RobotList::kAdmins)) model_.ReplaceAdmins({});
}

std::vector<TestView::Row> TestView::Rows(const std::string& list) {
  const RobotState state = model_.Snapshot();
  if (list == ListName(RobotList::kGroups)) return RowsOf(state.groups);
  if (list == ListName(RobotList::kMembers)) return RowsOf(state.members);
  if (list == ListName(RobotList::kAdmins)) return RowsOf(state.admins);
  if (list == ListName(RobotList::kRemovals)) return RowsOf(state.removals.rows());
  if (list == ListName(RobotList::kBlacklist)) return RowsOf(state.blacklist.rows());
  // Unknown list names give no rows.
  return {};
}

std::vector<std::string> TestView::LogTexts() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> texts;
  for (const std::string& line : log_) texts.push_back(StripStamp(line));
  return texts;
}

std::vector<Balloon> TestView::Balloons() {
  std::lock_guard<std::mutex> lock(mutex_);
  return balloons_;
}

std::vector<std::string> TestView::Notices() {
  std::lock_guard<std::mutex> lock(mutex_);
  return notices_;
}

int TestView::Sounds() {
  std::lock_guard<std::mutex> lock(mutex_);
  return sounds_;
}

void TestView::ClearRecords() {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.clear();
  balloons_.clear();
  notices_.clear();
  sounds_ = 0;
}

bool TestView::WaitFor(const std::function<bool()>& done, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // The count is taken before the lock is released for done(), so a change that happens while
    // done() runs makes the wait return at once instead of being missed.
    const long seen = changes_;
    lock.unlock();
    // done() runs without the lock, since readers such as LogTexts lock the same non-recursive
    // mutex.
    if (done()) return true;
    lock.lock();
    // A false result means the deadline passed with no new change, and done() gets one last check.
    if (!changed_.wait_until(lock, deadline, [&] { return changes_ != seen; })) {
      lock.unlock();
      return done();
    }
  }
}

std::string TestView::StripStamp(const std::string& line) {
  size_t at = 0;
  // Year, month and day must all be present, or the line comes back unchanged. Hours, minutes and
  // seconds are each consumed only if present, so "2016年5月3日15时04分05秒 进群" and "2016年5月3日 进群" both
  // give "进群".
  if (!Take(line, at, "年") || !Take(line, at, "月") || !Take(line, at, "日")) return line;
  Take(line, at, "时");
  Take(line, at, "分");
  Take(line, at, "秒");
  if (at < line.size() && line[at] == ' ') ++at;  // the log's one blank after the time
  return line.substr(at);
}

}  // namespace qunbot::testing
