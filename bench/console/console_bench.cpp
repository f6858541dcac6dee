// console_bench [ROWS] [FOLDER]: the web console's figures.
//   1. Memory: the resident size of a robot (no service) before its console starts, with the
//      console started and idle, and after 20 page loads in headless Chromium and 3 s of idle (the
//      allocator kept to two arenas, as the program keeps it: app/platform.h).
//   2. The page: load to first paint / first contentful paint / the robot's state shown, in a
//      fresh tab each time (first_paint.mjs; needs node, playwright-core and /usr/bin/chromium).
//   3. The chart: `邀请记录` of a database in FOLDER filled with ROWS invitations (default 100,000;
//      made on the first run, kept for the next), counted and drawn as SVG — for one group holding
//      every row, and for 20 served groups — best of 5; beside it the counts with a plain search
//      of the member data per invitee (what the index replaces), once.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/resident_memory.h"
#include "bench/robot/bench_clock.h"
#include "charts/invitation_chart.h"
#include "console/console_server.h"
#include "robot/stats/invitation_counts.h"
#include "robot/rules/invite_stats.h"
#include "robot/robot.h"
#include "storage/invitation_store.h"

namespace {

using namespace qunbot;
namespace fs = std::filesystem;
constexpr int kGroups = 20, kMembers = 500;

using qunbot::bench::ResidentKb;

double BestMs(int runs, const std::function<void()>& work) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const double start = bench::WallSeconds();
    work();
    best = std::min(best, (bench::WallSeconds() - start) * 1000);
  }
  return best;
}

std::string GroupName(int g) { return "测试群" + std::to_string(g); }

// 60 days of invitations: inviters are 200 names per group, every invitee a new name.
void Fill(InvitationStore& store, int rows, const ChartDate& today) {
  const double start = bench::WallSeconds();
  for (int i = 0; i < rows; ++i) {
    const ChartDate day = DaysBefore(today, i % 60);
    store.InsertInvitation(
        "邀请人" + std::to_string(i % 200), "被邀请人" + std::to_string(i), GroupName(i % kGroups),
        std::to_string(day.year) + "年" + std::to_string(day.month) + "月" +
            std::to_string(day.day) + "日8时5分" + std::to_string(i % 60) + "秒");
  }
  std::printf("filled the invitation table with %d rows in %.1f s\n", rows,
              bench::WallSeconds() - start);
}

// A group of 500 members, as the service lists them: the 200 inviters and 300 invitees, in member
// data shaped like the service's contact answer (about 150 bytes a member).
ChartGroupMembers Members(int g, int rows) {
  ChartGroupMembers group{
      GroupName(g), {}, "{\"BaseResponse\": {\"Ret\": 0}, \"ContactList\": [{\"MemberList\": ["};
  for (int m = 0; m < kMembers; ++m) {
    const std::string name =
        m < 200 ? "邀请人" + std::to_string(m) : "被邀请人" + std::to_string((m * 331 + g) % rows);
    group.memberNames.push_back(name);
    group.memberData += "{\"Uin\": 0, \"UserName\": \"@" + std::to_string(1000000 + m) +
                        "abcdef\", \"NickName\": \"" + name +
                        "\", \"AttrStatus\": 2147584, \"DisplayName\": \"\", \"KeyWord\": \"\"}, ";
  }
  group.memberData += "]}]}";
  return group;
}

void RunPage(const std::string& url) {
  const fs::path profile =
      fs::temp_directory_path() / ("qb-console-bench-" + std::to_string(::getpid()));
  const std::string command = "QB_CONSOLE_URL='" + url +
                              "' QB_PLAYWRIGHT='" QB_PLAYWRIGHT "' QB_PROFILE='" +
                              profile.string() + "' node '" QB_FIRST_PAINT_SCRIPT "' 20";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return;
  char line[512];
  std::printf(
      "page load in headless Chromium, ms from navigation (first run includes the browser's "
      "warm-up):\n");
  while (std::fgets(line, sizeof line, pipe) != nullptr) std::printf("  %s", line);
  if (::pclose(pipe) != 0)
    std::printf("  (first_paint.mjs failed: node, playwright-core and chromium are needed)\n");
  std::error_code ignored;
  fs::remove_all(profile, ignored);
}

}  // namespace

int main(int argc, char** argv) {
  mallopt(M_ARENA_MAX, 2);  // as the program (PrepareProcess)
  const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
  const fs::path dir =
      argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "qb-console-bench";
  fs::create_directories(dir);
  std::tm now{};
  const std::time_t clock = std::time(nullptr);
  localtime_r(&clock, &now);
  const ChartDate today{now.tm_year + 1900, now.tm_mon + 1, now.tm_mday};

  {  // 1 and 2: memory and the page, with a robot of 20 groups and a log of 200 lines.
    const fs::path runDir = dir / "run";
    fs::create_directories(runDir);
    Robot robot({.runDir = runDir});
    robot.Start();
    std::vector<GroupRow> groups;
    for (int g = 0; g < kGroups; ++g)
      groups.push_back({.number = std::to_string(g + 1),
                        .name = GroupName(g),
                        .userName = "@@" + std::to_string(g)});
    robot.Model().ReplaceGroups(groups);
    for (int i = 0; i < 200; ++i) robot.Model().Log("第" + std::to_string(i) + "行记录\r\n");
    const long before = ResidentKb();
    ConsoleServer console(robot, {});
    std::string error;
    if (!console.Start(&error)) {
      std::fprintf(stderr, "console_bench: %s\n", error.c_str());
      return 1;
    }
    ::usleep(500 * 1000);
    const long idle = ResidentKb();
    RunPage(console.Url());
    ::sleep(3);
    const long afterPages = ResidentKb();
    malloc_trim(0);
    const long trimmed = ResidentKb();
    std::printf(
        "resident memory: robot %ld kB; with the console idle %ld kB (+%ld kB); after 20 page loads "
        "and 3 s idle "
        "%ld kB (+%ld kB); of that left after giving the allocator's free memory back %ld kB (+%ld "
        "kB)\n",
        before, idle, idle - before, afterPages, afterPages - before, trimmed, trimmed - before);
    console.Stop();
    robot.Close();
  }

  // 3: the chart.
  InvitationStore store;
  store.OpenInvitationStore(dir);
  if (store.CountRows("邀请记录") != rows) {
    store.CloseInvitationStore();
    fs::remove(dir / fs::path(u8"数据库.mdb"));
    store.OpenInvitationStore(dir);
    Fill(store, rows, today);
  }
  std::vector<ChartGroupMembers> all;
  for (int g = 0; g < kGroups; ++g) all.push_back(Members(g, rows));
  std::vector<ChartGroupMembers> one = {all[0]};
  InvitationChart chart;
  size_t svgBytes = 0;
  auto draw = [&](const std::vector<ChartGroupMembers>& groups, const std::string& scope) {
    return BestMs(5, [&] {
      chart = CountInvitations(store, groups, today, scope);
      svgBytes = InvitationChartSvg(chart).size();
    });
  };
  const double allMs = draw(all, "");
  int counted = 0;
  for (int day : chart.perDay) counted += day;
  std::printf(
      "chart of every served group (%d groups, %d rows, %d in the last 30 days, %zu inviters "
      "shown): "
      "%.1f ms to SVG (%zu bytes)\n",
      kGroups, store.CountRows("邀请记录"), counted, chart.top.size(), allMs, svgBytes);
  const double oneMs = draw(one, GroupName(0));
  std::printf("chart of one group (%d of the rows): %.1f ms to SVG\n", rows / kGroups, oneMs);
  const double svgMs = BestMs(5, [&] { svgBytes = InvitationChartSvg(chart).size(); });
  std::printf("  of which drawing the SVG: %.3f ms\n", svgMs);
  // The same counts with one plain search of the member data per invitee (as the ranking does it).
  const double plainStart = bench::WallSeconds();
  long valid = 0;
  for (const ChartGroupMembers& group : all) {
    const std::string data = CleanMemberData(group.memberData);
    store.ForEachInvitation([&](const std::string&, const std::string& invitee,
                                const std::string& g, const std::string&) {
      if (g == group.name && OccursInMemberData(data, invitee)) ++valid;
      return true;
    });
  }
  std::printf("the same presence tests by plain search, %d groups: %.1f ms (%ld present)\n",
              kGroups, (bench::WallSeconds() - plainStart) * 1000, valid);
  store.CloseInvitationStore();
  return 0;
}
