#include "robot/files/durable_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>

#ifdef __unix__
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qunbot {
namespace {

namespace fs = std::filesystem;

constexpr char kTempSuffix[] = ".qbtmp";

#ifdef __unix__

std::string Reason() { return std::strerror(errno); }

// Writes all of `bytes` at the file's offset; "" or the reason.
std::string WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Reason();
    if (n == 0) return std::strerror(ENOSPC);
    done += static_cast<size_t>(n);
  }
  return "";
}

// Creates a new file of its own under `stem` + six random characters + the temporary suffix, with
// the mode any new file of the program gets (0666 less the process's umask); -1 and errno set
// when none can be made.
int CreateTemp(const std::string& stem, std::string* name) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = stem + ".";
    for (int i = 0; i < 6; ++i) *name += kLetters[random() % (sizeof kLetters - 1)];
    *name += kTempSuffix;
    const int fd = ::open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

std::string SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Reason();
  const std::string reason = ::fsync(fd) == 0 ? "" : Reason();
  ::close(fd);
  return reason;
}

// Makes the temporary file beside `target`, lets `fill` write it, flushes it, lets `check` look at
// it, renames it over `target` and flushes the folder; removes it on any failure.
std::string ReplaceThroughTemp(const fs::path& target,
                               const std::function<std::string(int fd)>& fill,
                               const CopyCheck& check) {
  std::string name;
  const int fd = CreateTemp((target.parent_path() / target.filename()).string(), &name);
  if (fd < 0) return Reason();
  const fs::path temp(name);
  std::string reason = fill(fd);
  if (reason.empty() && ::fsync(fd) != 0) reason = Reason();
  if (::close(fd) != 0 && reason.empty()) reason = Reason();
  if (reason.empty() && check) reason = check(temp);
  if (reason.empty() && ::rename(temp.c_str(), target.c_str()) != 0) reason = Reason();
  if (!reason.empty()) {
    ::unlink(temp.c_str());
    return reason;
  }
  // The rename is done: the target holds the new bytes. A folder that cannot be flushed only
  // means the rename might not outlive a power cut; it is still reported.
  return SyncFolder(target.parent_path());
}

#endif

}  // namespace

bool IsTempName(const fs::path& file) {
  const std::string name = file.filename().string();
  const size_t suffix = sizeof kTempSuffix - 1;
  return name.size() > suffix && name.compare(name.size() - suffix, suffix, kTempSuffix) == 0;
}

#ifdef __unix__

std::string WriteFileWhole(const fs::path& target, std::string_view bytes) {
  return ReplaceThroughTemp(target, [&](int fd) { return WriteAll(fd, bytes); }, {});
}

std::string CopyFileWhole(const fs::path& source, const fs::path& target, const CopyCheck& check) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Reason();
  const std::string reason = ReplaceThroughTemp(
      target,
      [&](int out) {
        static constexpr size_t kChunk = 1 << 20;
        std::string buffer(kChunk, '\0');
        for (;;) {
          const ssize_t n = ::read(in, buffer.data(), kChunk);
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) return Reason();
          if (n == 0) return std::string();
          const std::string written =
              WriteAll(out, std::string_view(buffer.data(), static_cast<size_t>(n)));
          if (!written.empty()) return written;
        }
      },
      check);
  ::close(in);
  return reason;
}

std::string AppendLines(const fs::path& file, std::string_view lines) {
  const int fd = ::open(file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return Reason();
  struct stat before {};
  if (::fstat(fd, &before) != 0) {
    const std::string reason = Reason();
    ::close(fd);
    return reason;
  }
  std::string bytes(lines);
  char last = '\n';
  if (before.st_size > 0 && ::pread(fd, &last, 1, before.st_size - 1) == 1 && last != '\n') {
    bytes.insert(0, "\r\n");
  }
  std::string reason = WriteAll(fd, bytes);
  if (reason.empty() && ::fdatasync(fd) != 0) reason = Reason();
  // A part of the lines may have reached the file: it goes again, so no half line stays behind.
  if (!reason.empty()) {
    while (::ftruncate(fd, before.st_size) != 0 && errno == EINTR) {
    }
  }
  ::close(fd);
  return reason;
}

#else

std::string WriteFileWhole(const fs::path& target, std::string_view bytes) {
  fs::path temp = target;
  temp += kTempSuffix;
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temp, ignored);
      return "cannot write " + temp.string();
    }
  }
  std::error_code error;
  fs::rename(temp, target, error);
  if (error) fs::remove(temp, error);
  return error ? error.message() : "";
}

std::string CopyFileWhole(const fs::path& source, const fs::path& target, const CopyCheck& check) {
  fs::path temp = target;
  temp += kTempSuffix;
  std::error_code error;
  fs::copy_file(source, temp, fs::copy_options::overwrite_existing, error);
  std::string reason = error ? error.message() : "";
  if (reason.empty() && check) reason = check(temp);
  if (reason.empty()) {
    fs::rename(temp, target, error);
    if (error) reason = error.message();
  }
  if (!reason.empty()) fs::remove(temp, error);
  return reason;
}

std::string AppendLines(const fs::path& file, std::string_view lines) {
  std::ofstream out(file, std::ios::binary | std::ios::app);
  out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
  out.flush();
  return out ? "" : "cannot write " + file.string();
}

#endif

int RemoveLeftoverTemps(const fs::path& folder) {
  int removed = 0;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code ignored;
    if (IsTempName(it->path()) && it->is_regular_file(ignored) && fs::remove(it->path(), ignored))
      ++removed;
  }
  return removed;
}

}  // namespace qunbot
