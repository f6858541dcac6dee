/*
 * Turns the export choices to and from text: the API's words to ExportWhat and ExportFormat and
 * back, each table's title as the operator sees it, day texts checked as real dates, and the name
 * an export file gets. All of these are pure functions of their arguments. ReadExportWhat matches
 * against ExportWhatWord, so the two cannot drift apart. ExportFileName builds on ExportTitle and
 * on the display form of the group's name.
 */
#include "export/export_request.h"

#include <algorithm>
#include <chrono>

#include "net/display_text.h"
#include "net/local_text_codec.h"

namespace qunbot {

ExportRequest WholeTable(ExportWhat what, ExportFormat format) {
  ExportRequest request;
  request.what = what;
  request.format = format;
  return request;
}

// Each value is tried through ExportWhatWord, so a new ExportWhat needs both an entry in this list
// and a case in that switch; on no match `*what` is left as it was.
bool ReadExportWhat(std::string_view word, ExportWhat* what) {
  for (ExportWhat each : {ExportWhat::kInvitations, ExportWhat::kRanking, ExportWhat::kRemovals,
                          ExportWhat::kStatistics}) {
    if (word == ExportWhatWord(each)) {
      *what = each;
      return true;
    }
  }
  return false;
}

// Only the exact lower-case words match; on false `*format` is untouched.
bool ReadExportFormat(std::string_view word, ExportFormat* format) {
  if (word == "csv") *format = ExportFormat::kCsv;
  else if (word == "xlsx") *format = ExportFormat::kXlsx;
  else return false;
  return true;
}

const char* ExportWhatWord(ExportWhat what) {
  switch (what) {
    case ExportWhat::kInvitations:
      return "invitations";
    case ExportWhat::kRanking:
      return "ranking";
    case ExportWhat::kRemovals:
      return "removals";
    case ExportWhat::kStatistics:
      return "statistics";
  }
  return "";
}

std::string ExportTitle(ExportWhat what) {
  switch (what) {
    case ExportWhat::kInvitations:
      return "邀请记录";
    case ExportWhat::kRanking:
      return "邀请排行";
    case ExportWhat::kRemovals:
      return "移除记录";
    case ExportWhat::kStatistics:
      return "群统计";
  }
  return "";
}

bool ReadDay(std::string_view text, std::string* day) {
  // The shape is checked first: exactly ten characters with dashes after the year and the month,
  // so "2026-5-9" fails here.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  int parts[3] = {0, 0, 0};
  const std::pair<size_t, size_t> fields[3] = {{0, 4}, {5, 2}, {8, 2}};
  for (int k = 0; k < 3; ++k) {
    for (size_t i = fields[k].first; i < fields[k].first + fields[k].second; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      // Digits build up left to right, e.g. "2026" gives 2, 20, 202, 2026; any non-digit, such as
      // a sign or a space, fails at once.
      parts[k] = parts[k] * 10 + (text[i] - '0');
    }
  }
  const std::chrono::year_month_day date{std::chrono::year{parts[0]},
                                         std::chrono::month{static_cast<unsigned>(parts[1])},
                                         std::chrono::day{static_cast<unsigned>(parts[2])}};
  // ok() rejects month 0 or 13 and a day past the month's end, leap years included: "2026-02-30"
  // fails, "2024-02-29" passes.
  if (!date.ok()) return false;
  *day = std::string(text);
  return true;
}

std::string ExportFileName(const ExportRequest& request, const std::string& today) {
  std::string name = ExportTitle(request.what);
  if (!request.group.empty()) {
    name += "-";
    const std::string shown = DisplayLine(request.group);  // emoji markup as the emoji
    const std::string_view group = shown;
    for (size_t at = 0; at < group.size();) {
      // Steps over one whole local character; the max with 1 keeps the loop moving even when the
      // length comes back as 0.
      const size_t length = std::max<size_t>(1, LocalCharLength(group, at));
      const char c = group[at];
      // Only single-byte characters are tested, so a multi-byte character is never cut or
      // replaced; e.g. group "a/b" gives the title, "-a_b-", today and the extension.
      const bool forbidden = length == 1 && (static_cast<unsigned char>(c) < 0x20 ||
                                             std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos);
      name += forbidden ? std::string("_") : std::string(group.substr(at, length));
      at += length;
    }
  }
  name += "-" + today + (request.format == ExportFormat::kCsv ? ".csv" : ".xlsx");
  return name;
}

}  // namespace qunbot
