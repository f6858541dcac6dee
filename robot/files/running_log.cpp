#include "robot/files/running_log.h"

#include <cstdio>
#include <fstream>

#include "net/local_clock.h"
#include "net/text_helpers.h"
#include "robot/files/durable_file.h"

namespace qunbot {
namespace {

// The file's name (local text) for a line written on `day`; `suffix` goes before ".txt".
std::string FileName(const std::tm& day, const char* suffix = "") {
  char name[80];
  const int n = std::snprintf(name, sizeof name, "%04d年%02d月%02d日 运行记录%s.txt", day.tm_year + 1900,
                              day.tm_mon + 1, day.tm_mday, suffix);
  return std::string(name, n > 0 ? n : 0);
}

std::filesystem::path LocalPath(const std::string& local) {
  const std::string utf8 = LocalToUtf8(local);
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// True when the file holds lines that are not UTF-8 (an earlier version's GB18030 lines): its
// first 64 KiB, up to its last whole line there, are not well-formed UTF-8. A missing or empty
// file is no such file.
bool BegunInAnotherEncoding(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string head(64 * 1024, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  const size_t lastLine = head.rfind('\n');
  if (lastLine == std::string::npos) return false;
  head.resize(lastLine + 1);
  // Well-formed UTF-8 comes back from the codec byte for byte; a malformed sequence turns "?".
  return LocalToUtf8(Utf8ToLocal(head)) != head;
}

}  // namespace

std::filesystem::path RunningLog::FileFor(const std::tm& day) const {
  return runDir_ / std::filesystem::path(u8"监控记录") / LocalPath(FileName(day));
}

std::filesystem::path RunningLog::Utf8FileFor(const std::tm& day) const {
  return runDir_ / std::filesystem::path(u8"监控记录") / LocalPath(FileName(day, "(UTF-8)"));
}

const std::filesystem::path& RunningLog::TargetLocked(const std::tm& today) {
  const std::filesystem::path file = FileFor(today);
  if (file != dayFile_) {
    dayFile_ = file;
    target_ = BegunInAnotherEncoding(file) ? Utf8FileFor(today) : file;
  }
  return target_;
}

std::string RunningLog::Append(const std::string& line) {
  const std::tm today = ReadLocalClock().time;
  std::lock_guard<std::mutex> lock(mutex_);
  const std::filesystem::path& file = TargetLocked(today);
  std::error_code ignored;
  std::filesystem::create_directories(file.parent_path(), ignored);
  const std::string reason = AppendLines(file, LocalToUtf8(line));
  const bool firstFailure = !reason.empty() && !failing_;
  failing_ = !reason.empty();
  if (!firstFailure) return "";
  return "运行记录无法写入 监控记录/" + Utf8ToLocal(file.filename().string()) + "（" + reason +
         "），日志只保留在窗口中\r\n";
}

}  // namespace qunbot
