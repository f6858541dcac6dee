// files_kill_loop: kills `qunbot --headless` with SIGKILL at random moments, again and again, on
// one run folder, and checks after each kill that the run folder's files are whole: 配置.ini the
// latest save or the one before (never a part, never older than about a second of changes), no
// partial copy under a final name in 数据库备份 or 监控记录.
//
//   files_kill_loop [--kills N] [--rows N] [QUNBOT]     (defaults: 100 kills, 150000 rows,
//                                                         build/bin/qunbot beside this program)
//
// The run folder holds a database of N invitation rows (made once and kept in kill-loop-cache/
// beside build/bin), the backup folder, and a 配置.ini with a 70 KB keyword list. A simulator in
// this process is the service (no login is made). Each round starts the program, changes the
// keyword list and the notice text through the web console every 700 ms (each change a new
// generation), then either kills it while it runs — at a random moment, or at one aimed at the
// save that follows a change (500 to 650 ms after it) — or sends SIGTERM and kills it somewhere
// in its closing steps (a random moment up to 1.3 times the time a whole close takes). A round
// counts as hitting a save or a copy when the kill left that write's temporary file behind (the
// next start removes such files). Run by hand; never part of the test command.
#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "net/local_text_codec.h"
#include "net/text_helpers.h"
#include "robot/files/durable_file.h"
#include "robot/files/profile_file.h"
#include "robot/files/settings_file.h"
#include "sim/chat_sim.h"
#include "storage/invitation_store.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;
using qunbot::FromU8;

constexpr int kKeywordLines = 4000;  // about 70 KB in 配置.ini
// A change each 700 ms: the writer's moment (500 ms) and a save fit between two changes, so the
// file must hold the latest change, or the one before while the latest is on its way.
constexpr int kChangeEveryMs = 700;

std::string KeywordsOf(long generation) {
  std::string text;
  for (int i = 0; i < kKeywordLines; ++i)
    text += "第" + std::to_string(generation) + "代关键字" + std::to_string(i) + "\r\n";
  return text;
}

// The generation of a keyword list that is whole; -1 for anything else.
long GenerationOfKeywords(const std::string& text) {
  if (text.rfind("第", 0) != 0) return -1;
  const size_t unit = text.find("代");
  if (unit == std::string::npos) return -1;
  const long generation = std::atol(text.substr(2, unit - 2).c_str());
  return text == KeywordsOf(generation) ? generation : -1;
}

std::string JsonText(const std::string& local) {
  std::string out;
  for (char c : qunbot::LocalToUtf8(local)) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else if (c == '"' || c == '\\')
      out += std::string("\\") + c;
    else
      out += c;
  }
  return "\"" + out + "\"";
}

// The program's output, read on a thread of its own.
class Output {
 public:
  explicit Output(int fd) : fd_(fd), reader_([this] { Read(); }) {}
  ~Output() { Finish(); }
  // Everything the program printed, once it has ended.
  std::string Finish() {
    if (reader_.joinable()) {
      reader_.join();
      ::close(fd_);
    }
    return Text();
  }
  std::string Text() {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

 private:
  void Read() {
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      std::lock_guard<std::mutex> lock(mutex_);
      text_.append(buffer, static_cast<size_t>(n));
    }
  }
  int fd_;
  std::mutex mutex_;
  std::string text_;
  std::thread reader_;
};

struct Child {
  pid_t pid = 0;
  std::unique_ptr<Output> output;
};

Child Start(const std::string& program, const fs::path& run) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {};
  std::vector<std::string> args = {program,      "--headless", "--run-dir",
                                   run.string(), "--service",  (run / "service.ini").string()};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  Child child;
  const int spawned =
      posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    return {};
  }
  child.output = std::make_unique<Output>(pipeFds[0]);
  return child;
}

// Waits up to `ms` for `done`, looking every 5 ms.
template <typename F>
bool WaitUntil(F done, int ms) {
  const auto end = Steady::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (Steady::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// "网页控制台：http://127.0.0.1:PORT/#token=TOKEN" on the program's output.
bool ConsoleAddress(const std::string& output, int* port, std::string* token) {
  const size_t at = output.find("http://127.0.0.1:");
  const size_t mark = output.find("token=", at);
  if (at == std::string::npos || mark == std::string::npos) return false;
  const size_t end = output.find_first_not_of("0123456789abcdef", mark + 6);
  if (end == std::string::npos) return false;
  *port = std::atoi(output.c_str() + at + 17);
  *token = output.substr(mark + 6, end - mark - 6);
  return *port > 0 && !token->empty();
}

// The log lines the program printed (the terminal shows each with its time), as local text.
std::vector<std::string> LogLines(const std::string& output) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = output.find('\n', start)) != std::string::npos;
       start = end + 1) {
    const std::string line = qunbot::Utf8ToLocal(output.substr(start, end - start));
    const size_t year = line.find("年");
    const size_t second = line.find("秒 ");
    if (year != std::string::npos && year <= 4 && second != std::string::npos && second < 32)
      lines.push_back(line);
  }
  return lines;
}

struct Figures {
  int rounds = 0, killedRunning = 0, killedClosing = 0, closedFirst = 0;
  int settingsWhole = 0, settingsBroken = 0, latest = 0, oneBefore = 0, older = 0;
  double oldestLostMs = 0;
  int hitSettingsSave = 0, hitBackup = 0, hitLogCopy = 0;
  int backupsWhole = 0, backupsPartial = 0, logCopiesWhole = 0, logCopiesPartial = 0;
  int runningLogBroken = 0;
};

fs::path MakeTemplateDatabase(int rows) {
  const fs::path cache =
      fs::canonical("/proc/self/exe").parent_path().parent_path() / "kill-loop-cache";
  const fs::path file = cache / ("rows-" + std::to_string(rows) + ".mdb");
  if (fs::exists(file)) return file;
  fs::create_directories(cache);
  const fs::path scratch = fs::path(fs::exists("/dev/shm") ? "/dev/shm" : "/tmp") /
                           ("qunbot-kill-loop-db-" + std::to_string(::getpid()));
  fs::create_directories(scratch);
  std::printf("making a database of %d rows (once; kept in %s)\n", rows, cache.c_str());
  {
    qunbot::InvitationStore store;
    store.OpenInvitationStore(scratch);
    for (int i = 0; i < rows; ++i) {
      store.InsertInvitation("邀请人" + std::to_string(i % 500), "新成员" + std::to_string(i),
                             "测试群" + std::to_string(i % 7), "2016年5月9日8时5分3秒");
    }
  }
  fs::copy_file(scratch / fs::path(u8"数据库.mdb"), file);
  fs::remove_all(scratch);
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  int kills = 100, rows = 150000;
  std::string program = (fs::canonical("/proc/self/exe").parent_path() / "qunbot").string();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--kills" && i + 1 < argc)
      kills = std::atoi(argv[++i]);
    else if (arg == "--rows" && i + 1 < argc)
      rows = std::atoi(argv[++i]);
    else
      program = arg;
  }
  const fs::path database = MakeTemplateDatabase(rows);
  const fs::path run =
      fs::temp_directory_path() / ("qunbot-kill-loop-" + std::to_string(::getpid()));
  const fs::path backups = run / fs::path(u8"数据库备份");
  const fs::path logs = run / fs::path(u8"监控记录");
  fs::create_directories(backups);
  fs::copy_file(database, run / fs::path(u8"数据库.mdb"));
  const qunbot::ServedLists lists{{"测试群"}, {{"测试群", "老板"}}};
  {
    qunbot::Settings settings;
    settings.SetText(qunbot::Setting::kKeywords, KeywordsOf(0));
    settings.SetText(qunbot::Setting::kNoticeText, "第0次");
    if (!qunbot::SaveSettingsFile(run, {settings, lists}).empty()) return 1;
  }
  qunbot::sim::ChatSim sim;
  if (!sim.Start() || !sim.WriteServiceFile(run / "service.ini")) return 1;

  // How long a whole close takes: the time from SIGTERM to the program's end.
  double closeMs = 0;
  {
    Child child = Start(program, run);
    int port = 0;
    std::string token;
    if (!WaitUntil([&] { return ConsoleAddress(child.output->Text(), &port, &token); }, 30000))
      return 1;
    const auto term = Steady::now();
    ::kill(child.pid, SIGTERM);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    closeMs = std::chrono::duration<double, std::milli>(Steady::now() - term).count();
    for (const auto& entry : fs::directory_iterator(backups)) fs::remove(entry.path());
  }
  std::printf("files_kill_loop: %d kills, %s (%d rows, %.1f MB), a whole close takes %.0f ms\n",
              kills, program.c_str(), rows, fs::file_size(database) / 1048576.0, closeMs);

  std::mt19937 random(std::random_device{}());
  Figures figures;
  long generation = 0;
  std::map<std::string, bool> logCopiesSeen;
  for (const auto& entry : fs::directory_iterator(logs))
    logCopiesSeen[entry.path().filename().string()] = true;
  for (int round = 0; round < kills; ++round) {
    Child child = Start(program, run);
    int port = 0;
    std::string token;
    if (!WaitUntil([&] { return ConsoleAddress(child.output->Text(), &port, &token); }, 30000)) {
      std::fprintf(stderr, "round %d: no console address\n", round);
      ::kill(child.pid, SIGKILL);
      ::waitpid(child.pid, nullptr, 0);
      return 1;
    }
    // The changes, each acknowledged by the console (so the robot's model holds it).
    std::vector<std::pair<long, Steady::time_point>> acknowledged;
    std::mutex ackMutex;
    std::atomic<bool> changing{true};
    std::thread changer([&] {
      httplib::Client client("127.0.0.1", port);
      const httplib::Headers headers = {{"Authorization", "Bearer " + token},
                                        {"X-Qunbot-Console", "1"}};
      while (changing) {
        const long next = generation + 1;
        const std::string keywords =
            "{\"control\":" + JsonText("编辑框2") + ",\"text\":" + JsonText(KeywordsOf(next)) + "}";
        const std::string notice = "{\"control\":" + JsonText("编辑框_违规") +
                                   ",\"text\":" + JsonText("第" + std::to_string(next) + "次") +
                                   "}";
        const auto a = client.Post("/api/setting", headers, keywords, "application/json");
        const auto b = client.Post("/api/setting", headers, notice, "application/json");
        if (!a || a->status != 200 || !b || b->status != 200) break;
        generation = next;
        {
          std::lock_guard<std::mutex> lock(ackMutex);
          acknowledged.emplace_back(next, Steady::now());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kChangeEveryMs));
      }
    });
    const int kind =
        static_cast<int>(random() % 3);  // 0: closing, 1: a random moment, 2: aimed at a save
    const bool duringClose = kind == 0;
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::uniform_int_distribution<int>(300, 4000)(random)));
    if (kind == 2) {
      Steady::time_point last;
      {
        std::lock_guard<std::mutex> lock(ackMutex);
        last = acknowledged.empty() ? Steady::now() : acknowledged.back().second;
      }
      std::this_thread::sleep_until(
          last + std::chrono::milliseconds(std::uniform_int_distribution<int>(500, 650)(random)));
    }
    size_t linesBeforeClose = 0;
    Steady::time_point killedAt;
    bool closedFirst = false;
    if (duringClose) {
      changing = false;
      changer.join();
      linesBeforeClose = LogLines(child.output->Text()).size();
      ::kill(child.pid, SIGTERM);
      std::this_thread::sleep_for(std::chrono::microseconds(
          std::uniform_int_distribution<long>(0, static_cast<long>(closeMs * 1300))(random)));
      int status = 0;
      closedFirst = ::waitpid(child.pid, &status, WNOHANG) == child.pid;
      killedAt = Steady::now();
      if (!closedFirst) ::kill(child.pid, SIGKILL);
    } else {
      killedAt = Steady::now();
      ::kill(child.pid, SIGKILL);
      changing = false;
      changer.join();
    }
    if (!closedFirst) ::waitpid(child.pid, nullptr, 0);
    const std::vector<std::string> printed = LogLines(child.output->Finish());
    ++figures.rounds;
    if (closedFirst)
      ++figures.closedFirst;
    else if (duringClose)
      ++figures.killedClosing;
    else
      ++figures.killedRunning;

    // The temporary files the kill left: which write it hit.
    for (const auto& [dir, count] :
         {std::pair{run, &figures.hitSettingsSave}, std::pair{backups, &figures.hitBackup},
          std::pair{logs, &figures.hitLogCopy}}) {
      bool hit = false;
      for (const auto& entry : fs::directory_iterator(dir))
        hit = hit || qunbot::IsTempName(entry.path());
      if (hit) ++*count;
    }

    // 配置.ini: whole, and at most the changes of about a second behind.
    const qunbot::ProfileFile file = qunbot::ProfileFile::Load(qunbot::SettingsPath(run));
    const qunbot::SettingsContent saved = qunbot::LoadSettingsFile(run, qunbot::Settings());
    const long kept = GenerationOfKeywords(saved.settings.Text(qunbot::Setting::kKeywords));
    const bool whole = kept >= 0 && file.Form().Plain() && saved.lists == lists &&
                       saved.settings.Text(qunbot::Setting::kNoticeText).rfind("第", 0) == 0;
    if (!whole) {
      ++figures.settingsBroken;
      std::fprintf(stderr, "round %d: the settings file is not whole\n", round);
    } else {
      ++figures.settingsWhole;
      std::lock_guard<std::mutex> lock(ackMutex);
      // This round's changes the file lacks (an earlier round's were counted in that round).
      const auto lost = std::find_if(acknowledged.begin(), acknowledged.end(),
                                     [&](const auto& change) { return change.first > kept; });
      const long behind = acknowledged.end() - lost;
      if (behind == 0) {
        ++figures.latest;
      } else if (behind == 1) {
        ++figures.oneBefore;
      } else {
        ++figures.older;
      }
      if (behind > 0) {
        const double age =
            std::chrono::duration<double, std::milli>(killedAt - lost->second).count();
        figures.oldestLostMs = std::max(figures.oldestLostMs, age);
        if (behind > 1) {
          std::fprintf(
              stderr,
              "round %d (%s): %ld changes behind, the oldest lost %.0f ms before the kill\n", round,
              kind == 0   ? "closing"
              : kind == 1 ? "random"
                          : "aimed",
              behind, age);
        }
      }
    }
    // Backups: each under a final name opens, and holds every row.
    for (const auto& entry : fs::directory_iterator(backups)) {
      if (qunbot::IsTempName(entry.path())) continue;
      const std::string problem = qunbot::InvitationStore::CheckDatabaseFile(entry.path());
      if (problem.empty() && fs::file_size(entry.path()) == fs::file_size(database)) {
        ++figures.backupsWhole;
      } else {
        ++figures.backupsPartial;
        std::fprintf(stderr, "round %d: partial backup %s\n", round, entry.path().c_str());
      }
      fs::remove(entry.path());  // checked; the disk need not keep a hundred of them
    }
    // Log copies: the run's log lines from the first on, at least those logged before SIGTERM.
    for (const auto& entry : fs::directory_iterator(logs)) {
      const std::string name = entry.path().filename().string();
      if (qunbot::IsTempName(entry.path()) ||
          name.find(FromU8(u8"运行记录")) != std::string::npos || logCopiesSeen[name]) {
        continue;
      }
      logCopiesSeen[name] = true;
      const std::string copy = qunbot::Cp936ToLocal(qunbot::ReadFileBytes(entry.path()));
      std::vector<std::string> lines;
      for (size_t start = 0, end; (end = copy.find("\r\n", start)) != std::string::npos;
           start = end + 2) {
        lines.push_back(copy.substr(start, end - start));
      }
      bool ok = !copy.empty() && copy.ends_with("\r\n") && lines.size() >= linesBeforeClose &&
                lines.size() <= printed.size() &&
                std::equal(lines.begin(), lines.end(), printed.begin());
      if (ok)
        ++figures.logCopiesWhole;
      else {
        ++figures.logCopiesPartial;
        std::fprintf(stderr, "round %d: partial log copy %s\n", round, entry.path().c_str());
      }
    }
  }
  // The running log: every line whole (a time, then the text, then CR LF).
  for (const auto& entry : fs::directory_iterator(logs)) {
    if (entry.path().filename().string().find(FromU8(u8"运行记录")) == std::string::npos) continue;
    const std::string text = qunbot::Utf8ToLocal(qunbot::ReadFileBytes(entry.path()));  // UTF-8 lines
    for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
      const std::string line = text.substr(start, end - start);
      if (line.compare(0, 2, "20") != 0 || line.find("秒 ") == std::string::npos)
        ++figures.runningLogBroken;
    }
  }
  sim.Stop();

  const std::string ini = qunbot::LocalToUtf8("配置.ini");
  std::printf(
      "  rounds                      : %d (killed running %d, killed while closing %d, closed "
      "before the kill %d)\n",
      figures.rounds, figures.killedRunning, figures.killedClosing, figures.closedFirst);
  std::printf("  kills that hit a write      : %s save %d, backup copy %d, log copy %d\n",
              ini.c_str(), figures.hitSettingsSave, figures.hitBackup, figures.hitLogCopy);
  std::printf("  %s whole              : %d of %d (broken %d)\n", ini.c_str(),
              figures.settingsWhole, figures.rounds, figures.settingsBroken);
  std::printf(
      "  %s held               : the latest change %d, the one before %d, older %d; oldest change "
      "lost: %.0f ms "
      "before the kill\n",
      ini.c_str(), figures.latest, figures.oneBefore, figures.older, figures.oldestLostMs);
  std::printf("  backups under a final name  : %d whole, %d partial\n", figures.backupsWhole,
              figures.backupsPartial);
  std::printf("  log copies under a final name: %d whole, %d partial\n", figures.logCopiesWhole,
              figures.logCopiesPartial);
  std::printf("  running log lines not whole : %d\n", figures.runningLogBroken);
  fs::remove_all(run);
  const bool passed = figures.settingsBroken == 0 && figures.backupsPartial == 0 &&
                      figures.logCopiesPartial == 0 && figures.runningLogBroken == 0;
  std::printf("files_kill_loop: %s\n", passed ? "every file whole" : "FILES BROKEN");
  return passed ? 0 : 1;
}
