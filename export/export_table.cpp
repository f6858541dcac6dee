/*
 * Writes one export through a TableSink. ExportTable opens the sink with the header row, then
 * passes it either the stored table's rows, filtered by group and day, or the ranking it was
 * given, and finishes the sink. ExportToFile runs it into a scratch file and copies that onto the
 * target whole. TableShape ties each stored table to its columns; a single vector of cells is
 * reused for every row, its texts viewing the store's row only while the walk's callback runs.
 * Each stage's failure becomes the result's problem, and the earliest one is kept.
 */
#include "export/export_table.h"

#include <random>
#include <system_error>

#include "charts/invitation_chart.h"
#include "export/table_sink.h"
#include "robot/files/durable_file.h"
#include "robot/stats/invitation_counts.h"
#include "robot/stats/statistics_counts.h"
#include "storage/invitation_store.h"

namespace qunbot {
namespace {

// How a stored table is exported: its columns, the one naming the group, the one naming the day
// (and whether it holds "2026-05-09" or a NowText), the ones holding counts.
struct TableShape {
  std::string table;
  std::vector<std::string> columns;
  // Indexes into `columns`: reordering the columns means updating these two.
  size_t groupColumn;
  size_t dayColumn;
  bool dayIsText;  // "2026-05-09" rather than "2016年5月9日8时5分3秒"
  // May be shorter than `columns` or empty; a column past its end is text.
  std::vector<bool> numbers;
};

TableShape ShapeOf(ExportWhat what) {
  switch (what) {
    case ExportWhat::kRemovals:
      return {"移除记录", {"时间", "微信群", "群成员", "规则", "消息"}, 1, 0, false, {}};
    case ExportWhat::kStatistics:
      return {"群统计",
              {"日期", "微信群", "消息", "入群", "移除", "移除明细", "发言最多"},
              1,
              0,
              true,
              {false, false, true, true, true, false, false}};
    default:
      return {"邀请记录", {"邀请人", "被邀请人", "微信群", "日期"}, 2, 3, false, {}};
  }
}

// Whether a row's day lies within the request's days.
bool WithinDays(const ExportRequest& request, std::string_view stored, bool isText) {
  // With no bound set, every row passes, even one whose day cannot be read.
  if (request.fromDay.empty() && request.toDay.empty()) return true;
  std::string day;
  if (isText) {
    day = std::string(stored);
  } else {
    ChartDate date;
    // When a bound is set, a stored time RecordedDay cannot read leaves the row out.
    if (!RecordedDay(stored, &date)) return false;
    day = DayText(date);
  }
  // Day texts are fixed-width and zero-padded, so string order is date order; both bounds are
  // inclusive.
  return (request.fromDay.empty() || day >= request.fromDay) &&
         (request.toDay.empty() || day <= request.toDay);
}

ExportResult ExportStored(InvitationStore& store, const ExportRequest& request, TableSink& sink) {
  ExportResult result;
  const TableShape shape = ShapeOf(request.what);
  std::vector<Cell> cells(shape.columns.size());
  // The number flags are set once; only the texts change from row to row.
  for (size_t k = 0; k < cells.size(); ++k) cells[k].number = k < shape.numbers.size() && shape.numbers[k];
  bool missing = false;
  const bool walked = store.WalkTable(shape.table, shape.columns, [&](const std::vector<std::string_view>& row) {
    if (!request.group.empty() && row[shape.groupColumn] != request.group) return true;
    if (!WithinDays(request, row[shape.dayColumn], shape.dayIsText)) return true;
    // The texts view the store's row, which holds only during this callback, so the row goes to
    // the sink before returning.
    for (size_t k = 0; k < row.size(); ++k) cells[k].text = row[k];
    sink.Row(cells);
    ++result.rows;
    // Returning true keeps the walk going after a skipped or written row.
    return true;
  }, &missing);
  // A table the file lacks is no failure: the export then holds its header alone.
  if (!walked && !missing) {
    const std::string fault = store.Fault();
    result.problem = "读取“" + shape.table + "”失败" + (fault.empty() ? "" : "：" + fault);
  }
  return result;
}

ExportResult ExportRanking(const std::vector<RankingPlace>& ranking, TableSink& sink) {
  ExportResult result;
  for (const RankingPlace& place : ranking) {
    const std::string number = std::to_string(place.place), valid = std::to_string(place.valid);
    // Place and valid count become number cells; their strings outlive Row, which sees them only
    // by view.
    sink.Row({{place.group}, {number, true}, {place.member}, {valid, true}});
    ++result.rows;
  }
  return result;
}

}  // namespace

ExportResult ExportTable(InvitationStore& store, const ExportRequest& request,
                         const std::vector<RankingPlace>& ranking,
                         const std::filesystem::path& file) {
  // Any format but kXlsx gets the CSV sink.
  std::unique_ptr<TableSink> sink = MakeTableSink(request.format);
  const std::vector<std::string> header =
      request.what == ExportWhat::kRanking
          ? std::vector<std::string>{"微信群", "名次", "群成员", "邀请有效人数"}
          : ShapeOf(request.what).columns;
  ExportResult result;
  result.problem = sink->Open(file, ExportTitle(request.what), header);
  if (!result.problem.empty()) {
    result.problem = "无法写入导出文件：" + result.problem;
    return result;
  }
  result = request.what == ExportWhat::kRanking ? ExportRanking(ranking, *sink)
                                                : ExportStored(store, request, *sink);
  const std::string finished = sink->Finish();
  // A reading problem takes priority over the sink's, yet Finish still runs so the file is closed
  // either way.
  if (result.problem.empty() && !finished.empty()) result.problem = "导出文件未写完：" + finished;
  return result;
}

ExportResult ExportToFile(InvitationStore& store, const ExportRequest& request,
                          const std::vector<RankingPlace>& ranking,
                          const std::filesystem::path& target) {
  // The export goes to a private file first; CopyFileWhole then gives the target its bytes whole.
  std::error_code error;
  std::filesystem::path scratch = std::filesystem::temp_directory_path(error);
  // Without a temporary directory, the scratch file goes beside the target.
  if (error) scratch = target.parent_path();
  // A random number in the name keeps two exports at once from sharing a scratch file.
  scratch /= "qunbot-export-" + std::to_string(std::random_device{}()) +
             (request.format == ExportFormat::kCsv ? ".csv" : ".xlsx");
  ExportResult result = ExportTable(store, request, ranking, scratch);
  if (result.problem.empty()) {
    const std::string copied = CopyFileWhole(scratch, target);
    if (!copied.empty()) result.problem = "无法写入导出文件：" + copied;
  }
  // Removed after success and failure alike; the error_code form keeps a failed removal from
  // throwing.
  std::filesystem::remove(scratch, error);
  return result;
}

}  // namespace qunbot
