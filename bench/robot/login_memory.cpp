// login_memory: the program's resident memory after a login with 203 groups: with the window
// (offscreen) and headless as `qunbot --headless` runs it (the lean qunbot-headless, no Qt); then,
// for the headless one, after 20 loads of the console's page in Debian's headless Chromium.
//
//   login_memory [QUNBOT] [--window-only]      (QUNBOT: default build/bin/qunbot beside this program)
//
// For each mode the simulator (in this process) holds the account with 203 groups of 3 members;
// QUNBOT runs on a fresh run folder that already holds 数据库.mdb, the QR scan is played and confirmed as soon as the code is
// fetched, and VmRSS of /proc/PID/status is read 5 s after the login's first webwxsync. The page
// loads (bench/console/first_paint.mjs, a fresh tab each) follow, and VmRSS is read again 3 s after
// the last. Then SIGTERM ends it. --window-only skips the headless runs (for a program that has no
// --headless).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/resident_memory.h"
#include "bench/sim_waits.h"
#include "sim/chat_sim.h"
#include "storage/invitation_store.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

long ResidentKb(pid_t pid) { return qunbot::bench::ResidentKb(std::to_string(pid)); }

using qunbot::bench::CountRequests;

using qunbot::bench::WaitFor;

// Resident kB after the login (and, with `pageLoads`, after that many page loads in `*afterLoads`),
// or -1 (and why on stderr).
long Measure(const std::string& program, bool headless, int pageLoads = 0, long* afterLoads = nullptr) {
  qunbot::sim::ChatSim sim;
  if (!sim.Start()) return -1;
  sim.SetAccount("小助手", "@robotself");
  for (int i = 0; i < 203; ++i) {
    sim.AddGroup({.nickName = "群" + std::to_string(i),
                  .members = {{"@robotself", "小助手", "", 0}, {"@a" + std::to_string(i), "甲", "", 0},
                              {"@b" + std::to_string(i), "乙", "", 0}}});
  }
  const fs::path run = fs::temp_directory_path() / ("qunbot-login-memory-" + std::to_string(::getpid()) +
                                                    (headless ? "-headless" : "-window"));
  fs::remove_all(run);
  fs::create_directories(run);
  { qunbot::InvitationStore create; create.OpenInvitationStore(run); }  // no first-start notice
  sim.WriteServiceFile(run / "service.ini");

  std::vector<std::string> args = {program, "--run-dir", run.string(), "--service", (run / "service.ini").string()};
  if (headless) args.push_back("--headless");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("QT_QPA_PLATFORM=", 0) == 0) continue;
    environment.push_back(entry);
  }
  if (!headless) environment.push_back("QT_QPA_PLATFORM=offscreen");
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string output = (run / "output.txt").string();
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
    std::fprintf(stderr, "login_memory: cannot start %s\n", program.c_str());
    return -1;
  }
  long resident = -1;
  if (WaitFor([&] { return CountRequests(sim, "/qrcode/") > 0; }, 30)) {
    sim.ScanQrCode();
    sim.ConfirmLogin();
    if (WaitFor([&] { return CountRequests(sim, "webwxsync") > 0; }, 60)) {
      std::this_thread::sleep_for(std::chrono::seconds(5));
      resident = ResidentKb(pid);
      if (pageLoads > 0) {
        std::ifstream said(output);
        std::string line, url;
        while (std::getline(said, line)) {
          const size_t at = line.find("http://");  // "网页控制台：http://…"
          if (line.find("/#token=") != std::string::npos && at != std::string::npos) url = line.substr(at);
        }
        const fs::path profile = run / "profile";
        const std::string command = "QB_CONSOLE_URL='" + url + "' QB_PLAYWRIGHT='" QB_PLAYWRIGHT "' QB_PROFILE='" +
                                    profile.string() + "' node '" QB_FIRST_PAINT_SCRIPT "' " +
                                    std::to_string(pageLoads) + " > /dev/null";
        if (url.empty() || std::system(command.c_str()) != 0) {
          std::fprintf(stderr, "login_memory: the page loads failed (%s)\n", url.empty() ? "no address" : "node");
        } else {
          std::this_thread::sleep_for(std::chrono::seconds(3));
          *afterLoads = ResidentKb(pid);
        }
      }
    } else {
      std::fprintf(stderr, "login_memory: no login within a minute\n");
    }
  }
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  sim.Stop();
  fs::remove_all(run);
  return resident;
}

}  // namespace

int main(int argc, char** argv) {
  std::string program = (fs::canonical("/proc/self/exe").parent_path() / "qunbot").string();
  bool windowOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--window-only") windowOnly = true;
    else program = arg;
  }
  std::printf("login_memory: %s, 203 groups, VmRSS 5 s after the login\n", program.c_str());
  const long window = Measure(program, false);
  std::printf("  window (offscreen)                      : %7.1f MB\n", window / 1024.0);
  if (!windowOnly) {
    long afterLoads = -1;
    const long lean = Measure(program, true, 20, &afterLoads);
    std::printf("  headless (qunbot-headless, no Qt)       : %7.1f MB  (%.0f%% of the window's)\n", lean / 1024.0,
                window > 0 ? 100.0 * lean / window : 0.0);
    std::printf("    after 20 loads of the console's page  : %7.1f MB  (%+.1f MB)\n", afterLoads / 1024.0,
                (afterLoads - lean) / 1024.0);
  }
  return 0;
}
