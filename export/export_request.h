// ExportRequest: what the operator exports — invitations, the invitation ranking, removals or the
// daily statistics — in which format, of which group, over which days; and the words the web
// console's API and the window use for them.
//
// Plain values and pure functions; any thread. Texts are local text.
#ifndef QUNBOT_EXPORT_EXPORT_REQUEST_H_
#define QUNBOT_EXPORT_EXPORT_REQUEST_H_

#include <string>
#include <string_view>

namespace qunbot {

enum class ExportWhat { kInvitations, kRanking, kRemovals, kStatistics };
enum class ExportFormat { kCsv, kXlsx };

struct ExportRequest {
  ExportWhat what = ExportWhat::kInvitations;
  ExportFormat format = ExportFormat::kCsv;
  std::string group;     // the group's name (as 微信群 holds it); "": every group
  std::string fromDay;   // "2026-05-09": rows of that day and later; "": no bound
  std::string toDay;     // rows of that day and earlier; "": no bound
};

// The whole table: every group, every day.
ExportRequest WholeTable(ExportWhat what, ExportFormat format);

// "invitations", "ranking", "removals", "statistics" / "csv", "xlsx"; false for anything else.
bool ReadExportWhat(std::string_view word, ExportWhat* what);
bool ReadExportFormat(std::string_view word, ExportFormat* format);
const char* ExportWhatWord(ExportWhat what);
// The table's name as the operator knows it: "邀请记录", "邀请排行", "移除记录", "群统计".
std::string ExportTitle(ExportWhat what);
// "2026-05-09" (a real date, four-digit year, two-digit month and day): true and the same text in
// `*day`; false for anything else.
bool ReadDay(std::string_view text, std::string* day);
// A file name for the export made on `today`: the title, the group's name when one is chosen (as
// the views show it; characters no file name may hold become "_"), the day and ".csv" or ".xlsx".
std::string ExportFileName(const ExportRequest& request, const std::string& today);

}  // namespace qunbot

#endif  // QUNBOT_EXPORT_EXPORT_REQUEST_H_
