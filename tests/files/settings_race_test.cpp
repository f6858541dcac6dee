// Many saves of 配置.ini from several threads at once, killed at random moments: the file is
// always whole (every section, the keyword list with all its lines of one generation) and never
// older than the last save a thread saw finish.
//
// The saving program is this test program itself, started again as a child (SaveRaceChild): four
// threads change the keyword list and the ticks under one counter and save, some through the
// writer's thread, some at once; each save a thread saw finish is reported on the child's output,
// a pipe the test reads. Once the first save is reported the test waits a random moment and kills.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "net/text_helpers.h"
#include "robot/files/durable_file.h"
#include "robot/files/profile_file.h"
#include "robot/files/settings_file.h"
#include "robot/files/settings_writer.h"
#include "robot/state/robot_model.h"

extern char** environ;

namespace qunbot::testing {

constexpr int kKeywordLines = 2000;
constexpr int kGroups = 8;

namespace {

namespace fs = std::filesystem;

std::string KeywordsOf(uint64_t generation) {
  std::string text;
  for (int i = 0; i < kKeywordLines; ++i)
    text += "第" + std::to_string(generation) + "代关键字" + std::to_string(i) + "\r\n";
  return text;
}

std::string GroupName(int i) { return "群" + std::to_string(i); }

// The generation a whole file holds; -1 (and the test fails) for a file that is not whole.
long long GenerationOf(const fs::path& run) {
  const ProfileFile file = ProfileFile::Load(SettingsPath(run));
  const SettingsContent content = LoadSettingsFile(run, Settings());
  const std::string& keywords = content.settings.Text(Setting::kKeywords);
  const size_t first = keywords.find("代");
  if (first == std::string::npos || keywords.compare(0, 2, "第") != 0) return -1;
  const long long generation = std::stoll(keywords.substr(2, first - 2));
  EXPECT_EQ(keywords, KeywordsOf(generation));
  EXPECT_EQ(file.ReadOr("管理员名单", "数量"), "1");
  EXPECT_EQ(content.lists.admins, (std::vector<AdminName>{{GroupName(0), "老板"}}));
  EXPECT_EQ(file.ReadOr("勾选的群", "数量"), std::to_string(content.lists.groups.size()));
  EXPECT_TRUE(content.settings.On(Setting::kInviteForbid));
  return generation;
}

}  // namespace

// Runs until killed; `first` is the first generation this child writes.
int SaveRaceChild(const std::string& runDir, uint64_t first) {
  RobotModel model;
  std::vector<GroupRow> rows;
  for (int i = 0; i < kGroups; ++i) {
    GroupRow row;
    row.name = GroupName(i);
    row.userName = "@@" + std::to_string(i);
    rows.push_back(row);
  }
  model.ReplaceGroups(rows);
  model.SetOn(Setting::kInviteForbid, true);
  const std::vector<RowId> ids = [&] {
    std::vector<RowId> out;
    for (const GroupRow& row : model.Snapshot().groups) out.push_back(row.id);
    return out;
  }();
  SettingsWriter writer(runDir, DefaultClock(), model, [&] {
    ServedLists lists{{}, {{GroupName(0), "老板"}}};
    for (const GroupRow& row : model.Snapshot().groups) {
      if (row.ticked) lists.groups.push_back(row.name);
    }
    return SettingsContent{model.CurrentSettings(), lists};
  });
  writer.Start();
  std::mutex changing;
  uint64_t generation = first;
  std::vector<std::jthread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (uint64_t round = 0;; ++round) {
        uint64_t mine;
        {
          std::lock_guard<std::mutex> lock(changing);  // the generations reach the model in order
          mine = ++generation;
          model.SetText(Setting::kKeywords, KeywordsOf(mine));
          model.TickGroup(ids[mine % kGroups], mine % 3 != 0);
        }
        if ((round + t) % 2 == 0) {
          writer.Changed();
        } else if (writer.SaveNow().empty()) {
          const std::string line = "saved " + std::to_string(mine) + "\n";
          (void)!::write(1, line.data(), line.size());  // one write: whole on the pipe
        }
      }
    });
  }
  for (;;) ::pause();
}

namespace {

// The newest save a child reported seeing finish ("saved N" lines); 0 for none.
long long NewestSave(const std::string& reported) {
  long long newest = 0;
  for (size_t at = reported.find("saved "); at != std::string::npos;
       at = reported.find("saved ", at + 1)) {
    const size_t end = reported.find('\n', at);
    if (end == std::string::npos) break;
    newest = std::max(newest, std::stoll(reported.substr(at + 6, end - at - 6)));
  }
  return newest;
}

TEST(SettingsRaceTest, ManySavesFromSeveralThreadsKilledAtRandomLeaveAWholeFile) {
  const fs::path run = fs::temp_directory_path() / ("qunbot-race-" + std::to_string(::getpid()));
  fs::remove_all(run);
  fs::create_directories(run);
  std::mt19937 random(std::random_device{}());
  for (int kill = 0; kill < 20; ++kill) {
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, report[1], STDOUT_FILENO);
    std::vector<std::string> args = {"/proc/self/exe", "--save-race-child", run.string(),
                                     std::to_string(static_cast<uint64_t>(kill + 1) * 1000000)};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(report[1]);
    // Once the child has saved, a moment somewhere in its life: between saves or during one.
    std::string reported;
    char buffer[4096];
    for (ssize_t n; reported.find('\n') == std::string::npos &&
                    (n = ::read(report[0], buffer, sizeof buffer)) > 0;) {
      reported.append(buffer, static_cast<size_t>(n));
    }
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 300)(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
      reported.append(buffer, static_cast<size_t>(n));
    ::close(report[0]);

    const long long seen = NewestSave(reported);
    ASSERT_GT(seen, 0) << "the child reported no save";
    EXPECT_GE(GenerationOf(run), seen) << "kill " << kill;
  }
  RemoveLeftoverTemps(run);
  fs::remove_all(run);
}

}  // namespace
}  // namespace qunbot::testing
