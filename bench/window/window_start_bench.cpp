// window_start_bench: the program's window beside a bare Qt window with one Chinese label, side by
// side in one run: time until the window is shown, resident memory, shared libraries loaded.
//
//   window_start_bench [ROUNDS]      (default 5; QT_QPA_PLATFORM defaults to offscreen; with
//                                     WINDOW_BENCH_LIST=DIR the objects' names go to DIR/*.txt)
//
// Each round starts window_bare and window_probe (the program's window as qunbot opens it; both
// beside this program) one after the other, in alternating order, and takes the time from the
// start of the process to its "shown" line. The simulator (in this process) holds an account with
// 203 groups of 3 members; the probe's QR code is scanned and confirmed as soon as it is fetched,
// and both programs' VmRSS and the shared objects in /proc/PID/maps are read 5 s after the login's
// first webwxsync (the bare window's 5 s after it is shown). Prints the medians, the median of the
// rounds' time ratios (each round's two programs run back to back, under the same load) and the
// ratio of the medians.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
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

// The shared objects mapped now; with WINDOW_BENCH_LIST=DIR their names also go to DIR/NAME.txt.
int SharedObjects(pid_t pid, const std::string& name) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::set<std::string> objects;
  std::string line;
  while (std::getline(maps, line)) {
    const size_t slash = line.find('/');
    if (slash != std::string::npos && line.find(".so", slash) != std::string::npos) objects.insert(line.substr(slash));
  }
  if (const char* list = std::getenv("WINDOW_BENCH_LIST")) {
    std::ofstream out(fs::path(list) / (name + ".txt"));
    for (const std::string& object : objects) out << object << "\n";
  }
  return static_cast<int>(objects.size());
}

using qunbot::bench::CountRequests;

// Waits up to `seconds` for `done`, checking every 5 ms (the start times are the figures).
template <typename F>
bool WaitFor(F done, int seconds) { return qunbot::bench::WaitFor(done, seconds, 5); }

struct Figures {
  double shownMs = -1;
  long residentKb = -1;
  int objects = -1;
};

// Starts `args`, returns its figures; `afterShown` runs once the program said "shown" and returns
// when the memory is to be read.
template <typename F>
Figures Run(std::vector<std::string> args, F afterShown) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const auto start = Clock::now();
  const bool started = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  Figures figures;
  if (started) {
    char said[16] = {};
    if (::read(pipeFds[0], said, sizeof said - 1) > 0 && std::string(said).rfind("shown", 0) == 0) {
      figures.shownMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      if (afterShown()) {
        figures.residentKb = ResidentKb(pid);
        figures.objects = SharedObjects(pid, fs::path(args[0]).filename().string());
      }
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  ::close(pipeFds[0]);
  return figures;
}

Figures Bare(const fs::path& folder) {
  return Run({(folder / "window_bare").string()}, [] {
    std::this_thread::sleep_for(std::chrono::seconds(5));
    return true;
  });
}

Figures Probe(const fs::path& folder) {
  qunbot::sim::ChatSim sim;
  if (!sim.Start()) return {};
  sim.SetAccount("小助手", "@robotself");
  for (int i = 0; i < 203; ++i) {
    sim.AddGroup({.nickName = "群" + std::to_string(i),
                  .members = {{"@robotself", "小助手", "", 0}, {"@a" + std::to_string(i), "甲", "", 0},
                              {"@b" + std::to_string(i), "乙", "", 0}}});
  }
  const fs::path run = fs::temp_directory_path() / ("qunbot-window-start-" + std::to_string(::getpid()));
  fs::remove_all(run);
  fs::create_directories(run);
  { qunbot::InvitationStore create; create.OpenInvitationStore(run); }  // no first-start notice
  sim.WriteServiceFile(run / "service.ini");
  const Figures figures =
      Run({(folder / "window_probe").string(), run.string(), (run / "service.ini").string()}, [&] {
        if (!WaitFor([&] { return CountRequests(sim, "/qrcode/") > 0; }, 30)) return false;
        sim.ScanQrCode();
        sim.ConfirmLogin();
        if (!WaitFor([&] { return CountRequests(sim, "webwxsync") > 0; }, 60)) return false;
        std::this_thread::sleep_for(std::chrono::seconds(5));
        return true;
      });
  sim.Stop();
  fs::remove_all(run);
  return figures;
}

double Median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const fs::path folder = fs::canonical("/proc/self/exe").parent_path();
  std::vector<double> bareMs, probeMs, ratios, bareMb, probeMb, bareObjects, probeObjects;
  for (int round = 0; round < rounds; ++round) {
    Figures bare, probe;
    if (round % 2 == 0) {
      bare = Bare(folder);
      probe = Probe(folder);
    } else {
      probe = Probe(folder);
      bare = Bare(folder);
    }
    std::printf("round %d: bare %.0f ms %.1f MB %d objects; window %.0f ms %.1f MB %d objects\n", round + 1,
                bare.shownMs, bare.residentKb / 1024.0, bare.objects, probe.shownMs, probe.residentKb / 1024.0,
                probe.objects);
    bareMs.push_back(bare.shownMs);
    probeMs.push_back(probe.shownMs);
    if (bare.shownMs > 0 && probe.shownMs > 0) ratios.push_back(probe.shownMs / bare.shownMs);
    bareMb.push_back(bare.residentKb / 1024.0);
    probeMb.push_back(probe.residentKb / 1024.0);
    bareObjects.push_back(bare.objects);
    probeObjects.push_back(probe.objects);
  }
  const double bMs = Median(bareMs), pMs = Median(probeMs), bMb = Median(bareMb), pMb = Median(probeMb);
  std::printf("window_start_bench (%s, %d rounds, medians)\n", std::getenv("QT_QPA_PLATFORM"), rounds);
  // The goal is judged on each round's pair (started back to back, under the same load on the
  // machine): the median of the rounds' ratios; the ratio of the medians follows it.
  std::printf("  time to shown  : bare %6.0f ms   window %6.0f ms   %.2fx (goal <= 1.5x; ratio of the medians %.2fx)\n",
              bMs, pMs, Median(ratios), pMs / bMs);
  std::printf("  resident (RSS) : bare %6.1f MB   window %6.1f MB   %+.1f MB after a login with 203 groups (goal <= +20)\n",
              bMb, pMb, pMb - bMb);
  std::printf("  shared objects : bare %6.0f      window %6.0f\n", Median(bareObjects), Median(probeObjects));
  return 0;
}
