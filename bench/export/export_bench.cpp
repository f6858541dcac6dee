// export_bench [ROWS] [FOLDER]: in one run, on a 邀请记录 of ROWS invitations (default 100,000)
// made in bulk in FOLDER (default: a temporary folder):
//   - the export of every invitation as CSV and as XLSX: the best wall time of three runs, the
//     growth of the process's peak resident memory during one export (the kernel's high-water
//     mark, reset before it: C libraries' allocations are seen too), and the file's size;
//   - the statistics chart over 30 days of 20 groups: writing those 600 rows of 群统计 (one batch
//     per day), then reading them, counting the chart and drawing its SVG (best of nine).
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "charts/statistics_chart.h"
#include "export/export_table.h"
#include "net/local_text_codec.h"
#include "robot/stats/daily_statistics.h"
#include "robot/stats/statistics_counts.h"
#include "storage/invitation_store.h"
#include "storage/jet/database.h"
#include "storage/jet/new_database.h"

namespace {

using namespace qunbot;

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

double BestMs(int runs, const std::function<void()>& work) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const double start = Now();
    work();
    best = std::min(best, (Now() - start) * 1000);
  }
  return best;
}

// A line of /proc/self/status ("VmHWM", "VmRSS") in kB.
long StatusKb(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
  }
  return -1;
}

// How far the peak resident memory rises above the resident memory while `work` runs, in kB.
long PeakGrowthKb(const std::function<void()>& work) {
  std::ofstream("/proc/self/clear_refs") << "5";  // the high-water mark starts again from now
  const long before = StatusKb("VmRSS");
  work();
  return StatusKb("VmHWM") - before;
}

bool Fill(const std::filesystem::path& dir, long rows) {
  const std::filesystem::path file = dir / std::filesystem::path(u8"数据库.mdb");
  std::filesystem::remove(file);
  if (!jet::CreateRobotDatabase(file).ok()) return false;
  std::unique_ptr<jet::Database> db;
  if (!jet::Database::Open(file, true, &db).ok()) return false;
  db->SetFlushEachWrite(false);
  for (long i = 0; i < rows; ++i) {
    const jet::Status s = db->AppendNamed(
        u"邀请记录", {{u"邀请人", jet::Value::Text(LocalToUtf16("邀请人" + std::to_string(i % 500)))},
                     {u"被邀请人", jet::Value::Text(LocalToUtf16("被邀请人" + std::to_string(i)))},
                     {u"微信群", jet::Value::Text(LocalToUtf16("测试群" + std::to_string(i % 20)))},
                     {u"日期", jet::Value::Text(LocalToUtf16("2016年5月" + std::to_string(1 + i % 28) +
                                                              "日8时5分" + std::to_string(i % 60) + "秒"))}});
    if (!s.ok()) return false;
  }
  return db->Flush().ok();
}

}  // namespace

int main(int argc, char** argv) {
  const long rows = argc > 1 ? std::atol(argv[1]) : 100000;
  std::random_device random;
  const std::filesystem::path dir =
      argc > 2 ? std::filesystem::path(argv[2])
               : std::filesystem::temp_directory_path() / ("export-bench-" + std::to_string(random()));
  std::filesystem::create_directories(dir);
  double start = Now();
  if (!Fill(dir, rows)) {
    std::fprintf(stderr, "export_bench: the database could not be filled\n");
    return 1;
  }
  std::printf("%ld invitations filled in bulk in %.1f s\n", rows, Now() - start);
  InvitationStore store;
  store.OpenInvitationStore(dir);

  for (ExportFormat format : {ExportFormat::kCsv, ExportFormat::kXlsx}) {
    const char* name = format == ExportFormat::kCsv ? "csv" : "xlsx";
    const std::filesystem::path file = dir / (std::string("invitations.") + name);
    ExportResult result;
    const long peakKb = PeakGrowthKb([&] { result = ExportTable(store, WholeTable(ExportWhat::kInvitations, format), {}, file); });
    if (!result.problem.empty()) {
      std::fprintf(stderr, "export_bench: %s\n", LocalToUtf8(result.problem).c_str());
      return 1;
    }
    const double ms = BestMs(3, [&] { ExportTable(store, WholeTable(ExportWhat::kInvitations, format), {}, file); });
    std::printf("export of %zu invitations as %-4s: %8.1f ms, peak memory +%6.1f MB, file %.1f MB\n",
                result.rows, name, ms, peakKb / 1024.0, std::filesystem::file_size(file) / 1e6);
  }

  // 30 days of 20 groups, written as the robot writes them: one batch a day.
  const ChartDate today{2026, 5, 30};
  std::vector<std::string> groups;
  for (int g = 0; g < 20; ++g) groups.push_back("群" + std::to_string(g));
  start = Now();
  for (int d = 0; d < kChartDays; ++d) {
    std::vector<InvitationStore::Day> keys;
    for (const std::string& group : groups) keys.emplace_back(DayText(DaysBefore(today, d)), group);
    const bool stored = store.UpdateStatistics(keys, [&](StatisticsRow& row) {
      row.messages += 300 + d;
      row.joins += 5;
      row.removals += 2;
      row.byRule = CountLines({{"关键字", 1}, {"刷屏", 1}});
      std::map<std::string, int> talkers;
      for (int m = 0; m < 30; ++m) talkers["成员" + std::to_string(m)] = 40 - m;
      row.talkers = CountLines(Largest(talkers, kTopTalkers));
    });
    if (!stored) return 1;
  }
  std::printf("600 statistics rows written in 30 batches: %.1f ms\n", (Now() - start) * 1000);
  std::string svg;
  const double chartMs = BestMs(9, [&] {
    const auto stored = store.StatisticsBetween(DayText(DaysBefore(today, kChartDays - 1)), DayText(today));
    svg = StatisticsChartSvg(CountStatistics(stored, groups, today, ""));
  });
  std::printf("statistics chart over 30 days of 20 groups (read, count, draw): %.2f ms, SVG %.1f kB\n",
              chartMs, svg.size() / 1024.0);
  const double oneBatchMs = BestMs(9, [&] {
    std::vector<InvitationStore::Day> keys;
    for (const std::string& group : groups) keys.emplace_back(DayText(today), group);
    store.UpdateStatistics(keys, [](StatisticsRow& row) { ++row.messages; });
  });
  std::printf("one minute's batch of 20 groups into 600 rows: %.2f ms\n", oneBatchMs);
  store.CloseInvitationStore();
  if (argc <= 2) std::filesystem::remove_all(dir);
  return 0;
}
