// The CSV form of TableSink (export/table_sink.h).
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "export/table_sink.h"
#include "net/display_text.h"
#include "net/local_text_codec.h"

namespace qunbot {
namespace {

// Open makes the file, writes the byte order mark and the header; Row writes one CR LF line per
// call; Finish flushes, closes and returns the first failure.
class CsvSink : public TableSink {
 public:
  ~CsvSink() override {
    if (file_ != nullptr) std::fclose(file_);
  }

  std::string Open(const std::filesystem::path& file, const std::string&,
                   const std::vector<std::string>& header) override {
    file_ = std::fopen(file.c_str(), "wb");
    if (file_ == nullptr) return Utf8ToLocal(std::strerror(errno));
    // A 64 KiB (1 << 16) fully buffered stream lets rows reach the disk in large writes rather
    // than one per line.
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
    Write("\xEF\xBB\xBF");  // the byte order mark
    std::vector<Cell> cells;
    for (const std::string& name : header) cells.push_back({name});
    Row(cells);
    return "";
  }

  void Row(const std::vector<Cell>& cells) override {
    // line_ is reused, so its capacity grows only to the longest row and is not allocated again
    // for each row.
    line_.clear();
    for (size_t k = 0; k < cells.size(); ++k) {
      if (k > 0) line_ += ',';
      line_ += CsvCell(cells[k].text);
    }
    line_ += "\r\n";
    Write(line_);
  }

  std::string Finish() override {
    if (file_ == nullptr) return "文件未打开";
    const bool flushed = std::fflush(file_) == 0;
    // The first failure wins: a write error already held keeps its reason over a flush or close
    // error, and fclose still runs after a failed flush.
    if (!flushed && error_.empty()) error_ = Utf8ToLocal(std::strerror(errno));
    if (std::fclose(file_) != 0 && error_.empty()) error_ = Utf8ToLocal(std::strerror(errno));
    // Cleared so the destructor does not close the stream a second time.
    file_ = nullptr;
    return error_;
  }

 private:
  void Write(std::string_view bytes) {
    // After one failed write the later ones are skipped, so error_ keeps the first reason.
    if (!error_.empty()) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
      error_ = Utf8ToLocal(std::strerror(errno));
  }

  std::FILE* file_ = nullptr;
  std::string line_;
  std::string error_;
};

}  // namespace

std::string CsvCell(std::string_view local) {
  std::string utf8 = DisplayUtf8(local);
  // Guards against formulas: "-5" becomes "'-5" and "=SUM(A1)" becomes "'=SUM(A1)".
  if (!utf8.empty() && std::string_view("=+-@").find(utf8.front()) != std::string_view::npos)
    utf8.insert(utf8.begin(), '\'');
  if (utf8.find_first_of(",\"\r\n") == std::string::npos) return utf8;
  std::string quoted = "\"";
  for (char c : utf8) {
    // Each quote is doubled inside the quotes: a"b,c becomes "a""b,c".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::unique_ptr<TableSink> MakeCsvSink() { return std::make_unique<CsvSink>(); }

}  // namespace qunbot
