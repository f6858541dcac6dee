#include "robot/files/running_log.h"

#include <cstdio>

#include "net/local_clock.h"
#include "net/text_helpers.h"
#include "robot/files/durable_file.h"

namespace qunbot {
namespace {

// The file's name (local text) for a line written on `day`.
std::string FileName(const std::tm& day) {
  char name[64];
  const int n = std::snprintf(name, sizeof name, "%04d年%02d月%02d日 运行记录.txt", day.tm_year + 1900,
                              day.tm_mon + 1, day.tm_mday);
  return std::string(name, n > 0 ? n : 0);
}

}  // namespace

std::filesystem::path RunningLog::FileFor(const std::tm& day) const {
  const std::string utf8 = LocalToUtf8(FileName(day));
  return runDir_ / std::filesystem::path(u8"监控记录") / std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string RunningLog::Append(const std::string& line) {
  const std::tm today = ReadLocalClock().time;
  const std::filesystem::path file = FileFor(today);
  std::lock_guard<std::mutex> lock(mutex_);
  std::error_code ignored;
  std::filesystem::create_directories(file.parent_path(), ignored);
  const std::string reason = AppendLines(file, line);
  const bool firstFailure = !reason.empty() && !failing_;
  failing_ = !reason.empty();
  if (!firstFailure) return "";
  return "运行记录无法写入 监控记录/" + FileName(today) + "（" + reason + "），日志只保留在窗口中\r\n";
}

}  // namespace qunbot
