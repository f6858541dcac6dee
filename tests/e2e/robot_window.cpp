#include "tests/e2e/robot_window.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <random>
#include <set>

#include "app/main_window.h"
#include <QLineEdit>
#include <QPlainTextEdit>
#include "net/text_helpers.h"
#include "storage/invitation_store.h"
#include "storage/jet/database.h"
#include "ui/operator_lists.h"
#include "ui/report_list.h"
#include "webwx/service_config.h"

namespace qunbot::e2e {
namespace {

namespace fs = std::filesystem;

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Removes a leading "2016年5月3日15时4分5秒" (or a shorter form of it).
std::string StripStamp(const std::string& line) {
  size_t at = 0;
  auto take = [&](const std::string& unit) {
    size_t p = at;
    while (p < line.size() && line[p] >= '0' && line[p] <= '9') ++p;
    if (p == at || line.compare(p, unit.size(), unit) != 0) return false;
    at = p + unit.size();
    return true;
  };
  if (!take("年") || !take("月") || !take("日")) return line;
  take("时");
  take("分");
  take("秒");
  if (at < line.size() && line[at] == ' ') ++at;  // the log's one blank after the time
  return line.substr(at);
}

int RowOf(ReportList* list, int column, const std::string& utf8) {
  for (int row = 0; row < list->RowCount(); ++row) {
    if (list->Cell(row, column).toStdString() == utf8) return row;
  }
  return -1;
}

}  // namespace

std::string ReplaceLineEnds(std::string text, const std::string& end) {
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + end.size())) {
    text.replace(at, 2, end);
  }
  return text;
}

void RobotWindowTest::SetUp() {
  sim_ = std::make_unique<sim::ChatSim>();
  ASSERT_TRUE(sim_->Start());
  sim_->SetAccount("小助手", "@robotself");
  sim::ContactSeed group;
  group.nickName = "测试群";
  group.members = {{"@robotself", "小助手", "", 0}, {"@boss", "老板", "", 0}};
  const char* const names[] = {"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬"};
  for (int i = 0; i < 9; ++i) group.members.push_back({"@m" + std::to_string(i + 1), names[i], "", 0});
  group_ = sim_->AddGroup(group);
  sim::ContactSeed other;
  other.nickName = "别的群";
  other.members = {{"@robotself", "小助手", "", 0}, {"@m1", "甲", "", 0}};
  other_ = sim_->AddGroup(other);

  std::random_device random;
  runDir_ = fs::temp_directory_path() / ("qunbot-e2e-" + std::to_string(random()));
  fs::create_directories(runDir_ / fs::path(u8"图片"));
  { InvitationStore create; create.OpenInvitationStore(runDir_); }  // no first-start notice
  {  // one stored question for the smart reply
    std::unique_ptr<jet::Database> db;
    ASSERT_TRUE(jet::Database::Open(runDir_ / fs::path(u8"数据库.mdb"), true, &db).ok());
    ASSERT_TRUE(db->Append(u"智能回复", {jet::Value::Text(u"你好"), jet::Value::Text(u"你好呀")}).ok());
  }
  ASSERT_TRUE(sim_->WriteServiceFile(runDir_ / "service.ini"));
  options_.runDir = runDir_;
  options_.restrictToFirstCpu = false;
  std::string error;
  ASSERT_TRUE(LoadServiceConfig((runDir_ / "service.ini").string(), &options_.service, &error));
  StartRobot();
}

void RobotWindowTest::StartRobot() {
  robot_ = std::make_unique<RobotApp>(options_);
  robot_->Start();
  ASSERT_TRUE(WaitUntil([&] { return sim_->Phase() == sim::LoginPhase::kWaiting; }));
  sim_->ScanQrCode();
  sim_->ConfirmLogin();
  ReportList* groups = robot_->Window().List(Q("超级列表框_微信群"));
  ASSERT_TRUE(WaitUntil([&] { return RowOf(groups, 2, group_) >= 0; }, 30000));
  // The last step of a login: the message loop runs.
  ASSERT_TRUE(WaitUntil([&] { return LogLines().size() > 0 && robot_->Window().Timer(Q("时钟1"))->isActive(); }));
}

void RobotWindowTest::Restart() {
  robot_->Close();
  ASSERT_TRUE(robot_->Shutdown(10000));
  robot_.reset();
  StartRobot();
}

void RobotWindowTest::TearDown() {
  if (robot_) {
    robot_->Close();
    EXPECT_TRUE(robot_->Shutdown(10000));
    robot_.reset();
  }
  if (sim_) sim_->Stop();
  std::error_code ignored;
  fs::remove_all(runDir_, ignored);
}

bool RobotWindowTest::WaitUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) QTest::qWait(20);
  return done();
}

void RobotWindowTest::WaitHandled() {
  // Every message the service delivered has been handled to its end (the loop counts a message
  // once its rules are done), and the window shows every line the robot logged meanwhile.
  ASSERT_TRUE(WaitUntil([&] {
    if (sim_->PendingMessages() != 0) return false;
    const std::vector<std::string> delivered = sim_->DeliveredMsgIds();
    const std::set<std::string> distinct(delivered.begin(), delivered.end());
    if (robot_->Bot().Context().counters.messagesHandled < distinct.size()) return false;
    const std::string log = robot_->Bot().Model().LogText();
    size_t lines = 0;
    for (size_t at = log.find("\r\n"); at != std::string::npos; at = log.find("\r\n", at + 2)) ++lines;
    const QString shown = robot_->Window().Control<QPlainTextEdit>(Q("编辑框_jilu"))->toPlainText();
    return static_cast<size_t>(shown.isEmpty() ? 0 : shown.count(QLatin1Char('\n')) + 1) >= lines;
  }));
}

void RobotWindowTest::SetBox(const char* name, bool on) {
  auto* box = robot_->Window().Control<QCheckBox>(Q(name));
  ASSERT_NE(box, nullptr) << name;
  if (box->isChecked() != on) QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
  ASSERT_EQ(box->isChecked(), on) << name;
}

void RobotWindowTest::SetText(const char* name, const std::string& text) {
  // As the operator types it: the text box's own signals carry it into the robot.
  MainWindow& window = robot_->Window();
  if (auto* edit = window.Control<QLineEdit>(Q(name))) {
    edit->setText(QString::fromStdString(text));
  } else if (auto* multi = window.Control<QPlainTextEdit>(Q(name))) {
    multi->setPlainText(QString::fromStdString(ReplaceLineEnds(text, "\n")));
  } else {
    ADD_FAILURE() << "no text box " << name;
  }
}

void RobotWindowTest::TickGroup(const std::string& groupUserName, bool on) {
  ReportList* groups = robot_->Window().List(Q("超级列表框_微信群"));
  const int row = RowOf(groups, 2, groupUserName);
  ASSERT_GE(row, 0);
  if (groups->IsTicked(row) == on) return;
  groups->setFocus();
  groups->setCurrentItem(groups->topLevelItem(row));
  QTest::keyClick(groups, Qt::Key_Space);
  ASSERT_EQ(groups->IsTicked(row), on);
}

void RobotWindowTest::AddAdmin(const std::string& groupUserName, const std::string& memberNick) {
  MainWindow& window = robot_->Window();
  ReportList* groups = window.List(Q("超级列表框_微信群"));
  ReportList* members = window.List(Q("超级列表框_群成员"));
  ReportList* admins = window.List(Q("超级列表框_管理员"));
  const int row = RowOf(groups, 2, groupUserName);
  ASSERT_GE(row, 0);
  // Double-click the group: its members fill the member list. (QTest's double click does not
  // reach an offscreen tree view; the view's own signal stands for it.)
  groups->clearSelection();
  groups->setCurrentItem(groups->topLevelItem(row));
  groups->topLevelItem(row)->setSelected(true);
  emit groups->itemDoubleClicked(groups->topLevelItem(row), 1);
  ASSERT_TRUE(WaitUntil([&] { return RowOf(members, 2, memberNick) >= 0 && !robot_->Lists().Busy(); }));
  const int member = RowOf(members, 2, memberNick);
  for (int i = 0; i < members->RowCount(); ++i) members->SetTicked(i, false);
  members->setFocus();
  members->setCurrentItem(members->topLevelItem(member));
  QTest::keyClick(members, Qt::Key_Space);
  ASSERT_TRUE(members->IsTicked(member));
  const int before = admins->RowCount();
  const size_t logged = LogLines().size();
  robot_->Lists().RunMenuCommand(Q("增加管理员"));
  // The row, and the command's log line, which the window may take after the row.
  ASSERT_TRUE(WaitUntil([&] {
    const std::vector<std::string> lines = LogLines();
    const bool said = std::any_of(lines.begin() + std::min(logged, lines.size()), lines.end(), [&](const std::string& line) {
      return line.rfind("增加管理员【", 0) == 0 && line.ends_with("】" + memberNick);
    });
    return admins->RowCount() == before + 1 && said;
  }));
}

std::vector<std::string> RobotWindowTest::LogLines() {
  const std::string log = robot_->Window().Control<QPlainTextEdit>(Q("编辑框_jilu"))->toPlainText().toStdString();
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    lines.push_back(StripStamp(log.substr(start, end - start)));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> RobotWindowTest::SentTexts() {
  std::vector<std::string> texts;
  for (const sim::SentText& sent : sim_->SentTexts()) texts.push_back(sent.to + "|" + sent.text);
  return texts;
}

std::vector<std::string> RobotWindowTest::InvitationRows() {
  std::vector<std::string> rows;
  robot_->Bot().Context().store->ForEachInvitation(
      [&](const std::string& a, const std::string& b, const std::string& g, const std::string&) {
        rows.push_back(LocalToUtf8(a) + "|" + LocalToUtf8(b) + "|" + LocalToUtf8(g));
        return true;
      });
  return rows;
}

std::string RobotWindowTest::GroupCell(const std::string& groupUserName, int column) {
  ReportList* groups = robot_->Window().List(Q("超级列表框_微信群"));
  const int row = RowOf(groups, 2, groupUserName);
  return row < 0 ? "" : groups->Cell(row, column).toStdString();
}

size_t RobotWindowTest::MemberRequests() {
  size_t count = 0;
  for (const sim::RecordedRequest& request : sim_->Requests()) {
    if (request.url.find("webwxbatchgetcontact") != std::string::npos) ++count;
  }
  return count;
}

}  // namespace qunbot::e2e
