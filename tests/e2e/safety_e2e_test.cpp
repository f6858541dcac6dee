// Safe by default and nothing lost, with the real window and the simulator: a first start removes
// nobody, a restart keeps the served groups, the admins and the settings, a missing picture is not
// sent.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <algorithm>

#include "app/main_window.h"
#include <QPlainTextEdit>
#include "net/text_helpers.h"
#include "storage/invitation_store.h"
#include "tests/e2e/robot_window.h"
#include "ui/report_list.h"

namespace qunbot::e2e {
namespace {

using Strings = std::vector<std::string>;

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

bool Has(const Strings& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A fresh run folder (no 配置.ini): every rule box unticked, the form's texts in place, so a member
// who says "大家好" stays. A length limit that is no positive number removes nobody and says so.
TEST_F(RobotWindowTest, AFirstStartRemovesNobody) {
  MainWindow& window = robot_->Window();
  for (const char* box : {"选择框_禁止", "选择框_关键字踢人", "选择框_链接踢人", "选择框_图片踢人", "选择框_口令踢人",
                          "选择框_双踢", "选择框_踢人", "选择框_二维码踢人", "选择框_好友", "选择框_人数",
                          "选择框_定时", "选择框_新人"}) {
    EXPECT_FALSE(window.Control<QCheckBox>(Q(box))->isChecked()) << box;
  }
  EXPECT_EQ(window.Control<QLineEdit>(Q("编辑框_字数"))->text(), Q("200"));
  EXPECT_EQ(window.Control<QLineEdit>(Q("编辑框_违规"))->text(), Q("因违规被移除群聊"));
  EXPECT_EQ(window.Control<QPlainTextEdit>(Q("编辑框2"))->toPlainText(), Q("招兼职\n招代理\n卖东西\n说脏话"));

  TickGroup(group_, true);
  sim_->InjectText(group_, "@m1", "大家好");
  WaitHandled();
  EXPECT_TRUE(sim_->RemovedMembers().empty());

  // The length rules on with an empty limit: nobody is removed, one line says why.
  SetBox("选择框_关键字踢人", true);
  SetBox("选择框_踢人", true);
  SetText("编辑框_字数", "");
  sim_->InjectText(group_, "@m1", "大家好");
  sim_->InjectText(group_, "@m2", std::string(600, 'x'));
  WaitHandled();
  EXPECT_TRUE(sim_->RemovedMembers().empty());
  const Strings lines = LogLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "字数限制“”不是大于0的数，不按字数踢人"), 1);
}

// A restart keeps the ticked group and the admin (found again by their names) and the settings:
// the admin's invitation is recorded, not punished. 20,000 keywords survive two restarts whole.
TEST_F(RobotWindowTest, ARestartKeepsWhatIsServedAndEveryText) {
  TickGroup(group_, true);
  AddAdmin(group_, "老板");
  SetBox("选择框_禁止", true);
  SetBox("选择框_双踢", true);
  std::string keywords;
  for (int i = 0; i < 20000; ++i) keywords += "广告词" + std::to_string(i) + "\r\n";
  SetText("编辑框2", keywords);

  for (int restart = 1; restart <= 2; ++restart) {
    SCOPED_TRACE(restart);
    Restart();
    EXPECT_EQ(GroupCell(group_, 1), "测试群");
    ReportList* groups = robot_->Window().List(Q("超级列表框_微信群"));
    ReportList* admins = robot_->Window().List(Q("超级列表框_管理员"));
    for (int row = 0; row < groups->RowCount(); ++row) {
      EXPECT_EQ(groups->IsTicked(row), groups->Cell(row, 2).toStdString() == group_);
    }
    ASSERT_EQ(admins->RowCount(), 1);
    EXPECT_EQ(admins->Cell(0, 2).toStdString(), group_);
    EXPECT_EQ(admins->Cell(0, 3), Q("老板"));
    EXPECT_EQ(admins->Cell(0, 4), Q("@boss"));
    EXPECT_TRUE(Has(LogLines(), "恢复勾选的群1个、管理员1名"));
    const QString shown = robot_->Window().Control<QPlainTextEdit>(Q("编辑框2"))->toPlainText();
    EXPECT_EQ(shown.toStdString(), ReplaceLineEnds(keywords, "\n"));
  }
  sim_->InjectInvitation(group_, "老板", {"新人"});
  ASSERT_TRUE(WaitUntil([&] { return InvitationRows().size() == 1; }));
  WaitHandled();
  EXPECT_EQ(InvitationRows(), Strings{"老板|新人|测试群"});
  EXPECT_TRUE(sim_->RemovedMembers().empty());
}

// A welcome picture that is missing is not sent as an empty picture: the log names the file, the
// failure line follows, and the text still goes.
TEST_F(RobotWindowTest, AMissingPictureIsNotSent) {
  TickGroup(group_, true);
  SetBox("选择框_新人", true);
  SetText("编辑框_新人图片", "欢迎");
  SetText("编辑框_新人文字", "欢迎新朋友");
  sim_->InjectInvitation(group_, "甲", {"新人"});
  ASSERT_TRUE(WaitUntil([&] { return !sim_->SentTexts().empty(); }));
  WaitHandled();
  EXPECT_TRUE(sim_->SentImages().empty());
  EXPECT_EQ(SentTexts(), Strings{group_ + "|欢迎新朋友"});
  const Strings lines = LogLines();
  const auto missing = std::find(lines.begin(), lines.end(), "图片/欢迎.JPG 不存在，图片未发送");
  ASSERT_NE(missing, lines.end());
  EXPECT_EQ(*(missing + 1), "发送图片失败");

}

// Two writers on one database lose nothing: while the robot records join notices, jetdb inserts
// rows into the same 数据库.mdb from another process. Every invitation the log calls recorded is
// in the table, and so is every row jetdb wrote.
TEST_F(RobotWindowTest, TwoWritersOnOneDatabaseLoseNothing) {
  TickGroup(group_, true);
  constexpr int kNotices = 20, kOutside = 150;
  QProcess jetdb;
  jetdb.start(QStringLiteral("/bin/sh"),
              {QStringLiteral("-c"),
               QStringLiteral("i=0; while [ $i -lt %1 ]; do i=$((i+1)); \"$0\" insert \"$1\" 邀请记录 外人$i 某人 外群 日期 "
                              "|| exit 1; done")
                   .arg(kOutside),
               QStringLiteral(QB_JETDB), QString::fromStdString((runDir_ / std::filesystem::path(u8"数据库.mdb")).string())});
  ASSERT_TRUE(jetdb.waitForStarted());
  for (int i = 0; i < kNotices; ++i) sim_->InjectInvitation(group_, "甲", {"新人" + std::to_string(i)});
  auto recorded = [&] {
    const Strings lines = LogLines();
    return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.rfind("微信群【测试群】甲邀请新人", 0) == 0;
    });
  };
  ASSERT_TRUE(WaitUntil([&] { return recorded() == kNotices; }, 120000)) << recorded();
  ASSERT_TRUE(WaitUntil([&] { return jetdb.state() == QProcess::NotRunning; }, 120000));
  EXPECT_EQ(jetdb.exitCode(), 0) << jetdb.readAllStandardError().toStdString();

  const Strings lines = LogLines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.find("写入数据库失败") != std::string::npos; }),
            0);
  int robotRows = 0, outsideRows = 0;
  for (const std::string& row : InvitationRows()) {
    robotRows += row.rfind("甲|新人", 0) == 0;
    outsideRows += row.rfind("外人", 0) == 0;
  }
  EXPECT_EQ(robotRows, kNotices);
  EXPECT_EQ(outsideRows, kOutside);
}

}  // namespace
}  // namespace qunbot::e2e
