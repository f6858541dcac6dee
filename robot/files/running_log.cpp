#include "robot/files/running_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "net/local_clock.h"
#include "net/text_helpers.h"

#ifdef __unix__
#include <fcntl.h>
#include <unistd.h>
#endif

namespace qunbot {
namespace {

// Appends `bytes` to the file (made when missing) and flushes them to the disk. "" on success,
// else the system's reason.
std::string AppendDurably(const std::filesystem::path& file, const std::string& bytes) {
#ifdef __unix__
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return std::strerror(errno);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string reason = std::strerror(errno);
      ::close(fd);
      return reason;
    }
    done += static_cast<size_t>(n);
  }
  const bool synced = ::fdatasync(fd) == 0;
  const std::string reason = synced ? "" : std::strerror(errno);
  ::close(fd);
  return reason;
#else
  std::FILE* out = std::fopen(file.string().c_str(), "ab");
  if (out == nullptr) return "cannot open";
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() && std::fflush(out) == 0;
  std::fclose(out);
  return ok ? "" : "cannot write";
#endif
}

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
  const std::string reason = AppendDurably(file, line);
  const bool firstFailure = !reason.empty() && !failing_;
  failing_ = !reason.empty();
  if (!firstFailure) return "";
  return "运行记录无法写入 监控记录/" + FileName(today) + "（" + reason + "），日志只保留在窗口中\r\n";
}

}  // namespace qunbot
