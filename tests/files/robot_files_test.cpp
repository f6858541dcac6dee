// The robot's run folder across a run: the closing steps on a full disk and with a database the
// engine refuses, the database's fault in the model, the kept joins across a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "net/text_helpers.h"
#include "robot/files/durable_file.h"
#include "robot/files/join_backlog.h"
#include "robot/files/settings_file.h"
#include "robot/robot.h"
#include "robot/rules/invitations.h"
#include "storage/invitation_store.h"
#include "tests/files/run_folder.h"
#include "tests/files/small_disk.h"
#include "tests/robot/fake_service.h"
#include "tests/robot/manual_clock.h"
#include "tests/robot/test_view.h"

namespace qunbot::testing {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

const fs::path kBackups(u8"数据库备份");
const fs::path kLogs(u8"监控记录");

// The files of a folder by name, temporary files included.
Strings Files(const fs::path& dir) {
  Strings names;
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The exit copies among a folder's files (the running log's daily file is no copy).
Strings Copies(const fs::path& dir) {
  Strings copies;
  for (const std::string& name : Files(dir)) {
    if (name.find(FromU8(u8"运行记录")) == std::string::npos) copies.push_back(name);
  }
  return copies;
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.rfind(start, 0) == 0;
}

// A run folder on the small disk: no room at the close. Every failed step is listed and logged,
// no copy has a final name, 配置.ini is byte for byte as it was; with room again all is written.
TEST(RobotFilesTest, AFullDiskAtTheCloseLeavesNoPartialCopyAndSaysEachStep) {
  SmallDisk disk(1024);
  if (!SmallDisk::Available()) GTEST_SKIP() << "no tmpfs of our own: " << SmallDisk::WhyNot();
  ASSERT_TRUE(disk.Mounted());
  const fs::path run = disk.Dir();
  fs::create_directories(run / kBackups);
  Settings settings;
  settings.SetText(Setting::kNoticeText, "旧的提示");
  ASSERT_EQ(SaveSettingsFile(run, {settings, {{"测试群"}, {}}}), "");
  ManualClock clock;
  {
    Robot robot({.clock = &clock, .runDir = run});
    TestView view(robot.Model());
    robot.Start();
    const std::string before = ReadFileBytes(SettingsPath(run));
    disk.Fill();
    robot.Model().SetText(Setting::kNoticeText, "新的提示");
    const ClosingResult closed = robot.Close();
    ASSERT_EQ(closed.problems.size(), 3u);
    EXPECT_TRUE(StartsWith(closed.problems[0], "数据库备份未写入 数据库备份/"))
        << closed.problems[0];
    EXPECT_TRUE(StartsWith(closed.problems[1], "日志副本未写入 监控记录/")) << closed.problems[1];
    EXPECT_EQ(closed.problems[2], "配置.ini 未保存：No space left on device");
    EXPECT_TRUE(closed.backupFile.empty());
    EXPECT_TRUE(closed.logFile.empty());
    EXPECT_FALSE(closed.settingsSaved);
    EXPECT_EQ(Files(run / kBackups), Strings{});
    EXPECT_EQ(Copies(run / kLogs), Strings{});
    EXPECT_EQ(ReadFileBytes(SettingsPath(run)), before);
    const Strings log = view.LogTexts();
    EXPECT_EQ(
        std::count_if(log.begin(), log.end(),
                      [](const std::string& line) { return StartsWith(line, "退出时出错："); }),
        3);
  }
  disk.Free();
  {
    Robot robot({.clock = &clock, .runDir = run});
    robot.Start();
    robot.Model().SetText(Setting::kNoticeText, "新的提示");
    const ClosingResult closed = robot.Close();
    EXPECT_EQ(closed.problems, Strings{});
    EXPECT_EQ(InvitationStore::CheckDatabaseFile(closed.backupFile), "");
    EXPECT_EQ(Files(run / kBackups), Strings{closed.backupFile.filename().string()});
    EXPECT_EQ(Copies(run / kLogs), Strings{closed.logFile.filename().string()});
    EXPECT_EQ(LoadSettingsFile(run, Settings()).settings.Text(Setting::kNoticeText), "新的提示");
  }
  for (const auto& entry : fs::recursive_directory_iterator(run))
    EXPECT_FALSE(IsTempName(entry.path()));
}

// A database the engine refuses: said at start naming the file, shown in the model until it is
// mended; the close keeps the joins in 邀请暂存.txt and refuses to back the bad file up; the next
// run writes the kept joins once a good file is back and the minute comes round.
TEST(RobotFilesTest, ARefusedDatabaseIsShownItsJoinsKeptAcrossARestartAndWrittenWhenMended) {
  const RunFolder folder("robot-files");
  const fs::path& run = folder.path();
  fs::create_directories(run / kBackups);
  ASSERT_TRUE(WriteFileBytes(DatabaseOf(run), ""));
  ManualClock clock;
  FakeService service;
  {
    Robot robot({.service = &service, .clock = &clock, .runDir = run});
    TestView view(robot.Model());
    robot.Start();
    const std::string fault = robot.Model().DatabaseFault();
    EXPECT_EQ(fault, "数据库.mdb 是空文件（0 字节）");
    const std::u8string path = DatabaseOf(run).u8string();
    const Strings log = view.LogTexts();
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(StartsWith(log[0], fault + "（" +
                                       Utf8ToLocal(std::string(path.begin(), path.end())) +
                                       "）。修好或换回备份之前："))
        << log[0];
    EXPECT_EQ(view.Balloons().at(0).title, "数据库出错");

    const RobotState state = robot.Model().Snapshot();
    const RuleEnv env{robot.Context(), service, state};
    EXPECT_EQ(RecordInvitation(env, "张三邀请李四加入了群聊", "@@g", "群", 0, 0), "1--1");
    const ClosingResult closed = robot.Close();
    ASSERT_EQ(closed.problems.size(), 1u);
    const std::string& problem = closed.problems[0];
    EXPECT_TRUE(StartsWith(problem, "数据库备份未写入 数据库备份/")) << problem;
    EXPECT_TRUE(problem.ends_with("数据库.mdb：空文件（0 字节）")) << problem;
    EXPECT_EQ(Files(run / kBackups), Strings{});
    EXPECT_EQ(ReadFileBytes(DatabaseOf(run)), "");
    const Strings after = view.LogTexts();
    EXPECT_NE(std::find(after.begin(), after.end(),
                        "1 条邀请未写入数据库，保存在 邀请暂存.txt，下次启动后补记\r\n"),
              after.end());
  }
  EXPECT_TRUE(fs::exists(JoinBacklog::JournalPath(run)));

  PutGoodDatabaseBack(run, 0);
  {
    Robot robot({.service = &service, .clock = &clock, .runDir = run});
    TestView view(robot.Model());
    robot.Start();
    EXPECT_EQ(robot.Model().DatabaseFault(), "");
    EXPECT_EQ(view.LogTexts().at(0),
              "上次未写入数据库的邀请 1 条已从 邀请暂存.txt 读回，数据库可写时补记\r\n");
    robot.OnTimer(RobotTimer::kMinute);
    ASSERT_TRUE(view.WaitFor([&] {
      const Strings log = view.LogTexts();
      return std::find(log.begin(), log.end(), "暂存的邀请已补记到数据库：写入 1 条\r\n") !=
             log.end();
    }));
    robot.Close();
  }
  InvitationStore check;
  check.OpenInvitationStore(run);
  Strings rows;
  check.ForEachInvitation(
      [&](const std::string& a, const std::string& b, const std::string&, const std::string&) {
        rows.push_back(a + "|" + b);
        return true;
      });
  EXPECT_EQ(rows, Strings{"张三|李四"});
  EXPECT_FALSE(fs::exists(JoinBacklog::JournalPath(run)));
  check.CloseInvitationStore();
}

// The fault is shown until it is mended: a good file put back is found by the minute's look.
TEST(RobotFilesTest, TheFaultGoesOnceTheFileIsMended) {
  const RunFolder folder("robot-mend");
  const fs::path& run = folder.path();
  ASSERT_TRUE(WriteFileBytes(DatabaseOf(run), "not a database"));
  ManualClock clock;
  Robot robot({.clock = &clock, .runDir = run});
  TestView view(robot.Model());
  robot.Start();
  EXPECT_TRUE(StartsWith(robot.Model().DatabaseFault(), "数据库.mdb 无法使用："));
  PutGoodDatabaseBack(run, 0);
  robot.OnTimer(RobotTimer::kMinute);
  ASSERT_TRUE(view.WaitFor([&] { return view.LogTexts().back() == "数据库已恢复正常\r\n"; }));
  EXPECT_EQ(robot.Model().DatabaseFault(), "");
  robot.Close();
}

// 配置.ini follows the settings, the ticks and the admins as they change, without a close: a kill
// loses no change older than the writer's moment.
TEST(RobotFilesTest, SettingsTicksAndAdminsAreSavedAsTheyChange) {
  const RunFolder folder("robot-saves");
  const fs::path& run = folder.path();
  ManualClock clock;
  Robot robot({.clock = &clock, .runDir = run});
  TestView view(robot.Model());
  robot.Start();
  view.AddGroup("测试群", "@@g", false);
  AdminRow admin;
  admin.groupName = "测试群";
  admin.groupId = "@@g";
  admin.nick = "老板";
  admin.userName = "@boss";
  robot.Model().AppendAdmin(admin);
  robot.Model().SetOn(Setting::kInviteForbid, true);
  robot.Model().SetGroupText("测试群", Setting::kLengthLimit, "50");
  robot.Model().TickGroup(robot.Model().Snapshot().groups[0].id, true);
  ASSERT_TRUE(robot.WaitSettingsSaved(10000));
  const SettingsContent saved = LoadSettingsFile(run, Settings());
  EXPECT_TRUE(saved.settings.On(Setting::kInviteForbid));
  EXPECT_EQ(saved.settings.Text(Setting::kLengthLimit, "测试群"), "50");
  EXPECT_EQ(saved.lists, (ServedLists{{"测试群"}, {{"测试群", "老板"}}}));
  robot.Close();
}

}  // namespace
}  // namespace qunbot::testing
