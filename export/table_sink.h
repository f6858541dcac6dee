// TableSink: where an export's rows go — a CSV file (UTF-8 with a byte order mark, so a
// spreadsheet reads it as UTF-8; RFC 4180 quoting, CR LF between rows) or an XLSX workbook of one
// sheet (libxlsxwriter in its constant-memory mode: each row goes to disk as it comes).
//
// Cells are local text; each is shown as the views show it (net/display_text.h: the service's
// emoji markup as emoji, control characters in a visible form, line breaks kept) and written as
// UTF-8. A number cell is a number in the workbook. In CSV a text cell starting with "=", "+",
// "-" or "@" gets a "'" before it, so a spreadsheet never takes it for a formula; the workbook
// holds every text cell as a string, which no spreadsheet runs, its line breaks as line feeds.
//
// Memory stays bounded by one row whatever the number of rows. One thread at a time. Failures:
// Open and Finish return why not ("" for success); once a write failed, Finish says so. The file
// is written in place: write to a temporary name and give it its name afterwards (ExportToFile).
#ifndef QUNBOT_EXPORT_TABLE_SINK_H_
#define QUNBOT_EXPORT_TABLE_SINK_H_

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "export/export_request.h"

namespace qunbot {

struct Cell {
  std::string_view text;  // local text
  bool number = false;    // a count: written as a number in the workbook
};

class TableSink {
 public:
  virtual ~TableSink() = default;
  // Creates `file` (replacing one there) and writes the header row (local texts).
  virtual std::string Open(const std::filesystem::path& file, const std::string& sheet,
                           const std::vector<std::string>& header) = 0;
  virtual void Row(const std::vector<Cell>& cells) = 0;
  // Ends the file; "" when every row is in it.
  virtual std::string Finish() = 0;
};

std::unique_ptr<TableSink> MakeTableSink(ExportFormat format);

// The cell as CSV writes it (UTF-8, guarded against formulas, quoted when it must be).
std::string CsvCell(std::string_view local);

}  // namespace qunbot

#endif  // QUNBOT_EXPORT_TABLE_SINK_H_
