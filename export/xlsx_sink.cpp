// The XLSX form of TableSink (export/table_sink.h), over libxlsxwriter, which is loaded at the
// first export (it brings libcrypto and minizip, which a program need not load to start).
#include <xlsxwriter.h>

#include <charconv>

#include "export/table_sink.h"
#include "net/display_text.h"
#include "net/local_text_codec.h"
#include "net/shared_library.h"

namespace qunbot {
namespace {

// The few functions of libxlsxwriter an export calls, bound once; `error` says why when not.
struct XlsxLibrary {
  decltype(&::workbook_new_opt) workbook_new_opt = nullptr;
  decltype(&::workbook_add_worksheet) workbook_add_worksheet = nullptr;
  decltype(&::worksheet_write_string) worksheet_write_string = nullptr;
  decltype(&::worksheet_write_number) worksheet_write_number = nullptr;
  decltype(&::workbook_close) workbook_close = nullptr;
  decltype(&::lxw_strerror) lxw_strerror = nullptr;
  bool ok = false;
  std::string error;

  XlsxLibrary() {
    void* library = OpenSharedLibrary("libxlsxwriter.so.4", &error);
    ok = library != nullptr && BindFunction(library, "workbook_new_opt", &workbook_new_opt, &error) &&
         BindFunction(library, "workbook_add_worksheet", &workbook_add_worksheet, &error) &&
         BindFunction(library, "worksheet_write_string", &worksheet_write_string, &error) &&
         BindFunction(library, "worksheet_write_number", &worksheet_write_number, &error) &&
         BindFunction(library, "workbook_close", &workbook_close, &error) &&
         BindFunction(library, "lxw_strerror", &lxw_strerror, &error);
  }

  static const XlsxLibrary& Get() {
    static const XlsxLibrary library;  // loaded by the first export, on any thread
    return library;
  }
};

class XlsxSink : public TableSink {
 public:
  ~XlsxSink() override {
    if (book_ != nullptr) x_.workbook_close(book_);
  }

  std::string Open(const std::filesystem::path& file, const std::string& sheet,
                   const std::vector<std::string>& header) override {
    if (!x_.ok) return "无法载入 libxlsxwriter（" + Utf8ToLocal(x_.error) + "）";
    path_ = file.string();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;  // each row goes to a temporary file as it comes
    tmpdir_ = file.parent_path().string();
    options.tmpdir = tmpdir_.empty() ? nullptr : tmpdir_.data();
    book_ = x_.workbook_new_opt(path_.c_str(), &options);
    if (book_ == nullptr) return "无法建立文件";
    const std::string name = LocalToUtf8(sheet);
    sheet_ = x_.workbook_add_worksheet(book_, name.c_str());
    if (sheet_ == nullptr) return "无法建立工作表";
    std::vector<Cell> cells;
    for (const std::string& title : header) cells.push_back({title});
    Row(cells);
    return "";
  }

  void Row(const std::vector<Cell>& cells) override {
    for (size_t k = 0; k < cells.size(); ++k) {
      const auto column = static_cast<lxw_col_t>(k);
      lxw_error error = LXW_NO_ERROR;
      int number = 0;
      const std::string_view text = cells[k].text;
      const auto [end, parsed] = std::from_chars(text.data(), text.data() + text.size(), number);
      if (cells[k].number && parsed == std::errc() && end == text.data() + text.size()) {
        error = x_.worksheet_write_number(sheet_, row_, column, number, nullptr);
      } else if (!text.empty()) {
        std::string utf8 = DisplayUtf8(text);
        // A line break inside a cell is a line feed in a workbook (a CR would be kept as _x000D_).
        for (size_t at = 0; (at = utf8.find("\r\n", at)) != std::string::npos;) utf8.erase(at, 1);
        error = x_.worksheet_write_string(sheet_, row_, column, utf8.c_str(), nullptr);
      }
      if (error != LXW_NO_ERROR && error_.empty()) error_ = Utf8ToLocal(x_.lxw_strerror(error));
    }
    ++row_;
  }

  std::string Finish() override {
    if (book_ == nullptr) return "文件未打开";
    if (row_ > LXW_ROW_MAX && error_.empty()) error_ = "行数超过工作表的上限";
    const lxw_error closed = x_.workbook_close(book_);
    book_ = nullptr;
    if (closed != LXW_NO_ERROR && error_.empty()) error_ = Utf8ToLocal(x_.lxw_strerror(closed));
    return error_;
  }

 private:
  const XlsxLibrary& x_ = XlsxLibrary::Get();
  std::string path_, tmpdir_;
  lxw_workbook* book_ = nullptr;
  lxw_worksheet* sheet_ = nullptr;
  lxw_row_t row_ = 0;
  std::string error_;
};

}  // namespace

std::unique_ptr<TableSink> MakeCsvSink();

std::unique_ptr<TableSink> MakeTableSink(ExportFormat format) {
  if (format == ExportFormat::kXlsx) return std::make_unique<XlsxSink>();
  return MakeCsvSink();
}

}  // namespace qunbot
