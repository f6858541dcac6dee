/*
 * Mounts a size-capped tmpfs on a fresh temporary folder so tests can watch writes fail for lack
 * of space. The mount is possible only after EnterOwnMountNamespace has moved the process into a
 * private mount namespace. That step records in one shared problem string why it failed, and
 * Available and the constructor read that string. Fill writes a filler file until the disk refuses
 * more, optionally giving some space back, and Free deletes that file.
 */
#include "tests/files/small_disk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>

namespace qunbot::testing {
namespace {

std::string& Problem() {
  // This default stands until EnterOwnMountNamespace runs, so a program that never calls it
  // reports no small disk.
  static std::string problem = "the test program did not try to make a mount namespace";
  return problem;
}

// Must be called right after the failing call, before anything else can change errno.
std::string Reason(const std::string& what) { return what + ": " + std::strerror(errno); }

bool WriteProcFile(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  return static_cast<bool>(out.flush());
}

const char kFiller[] = "filler";

}  // namespace

std::string SmallDisk::EnterOwnMountNamespace() {
  if (::unshare(CLONE_NEWNS) != 0) {
    // Without the right to mount: a user namespace in which this user may.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
      return Problem() = Reason("no mount namespace");
    // The kernel lets an unprivileged process write gid_map only after setgroups is denied; the
    // result is not checked.
    WriteProcFile("/proc/self/setgroups", "deny");
    // Maps root inside the namespace to the calling user alone, e.g. uid 1000 gives "0 1000 1".
    if (!WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return Problem() = "no user namespace mapping";
    }
  }
  // Making every mount private keeps the tmpfs from spreading to the parent namespace.
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return Problem() = Reason("mount --make-rprivate");
  Problem().clear();
  return "";
}

bool SmallDisk::Available() { return Problem().empty(); }
const std::string& SmallDisk::WhyNot() { return Problem(); }

SmallDisk::SmallDisk(size_t kib) {
  std::random_device random;
  dir_ = std::filesystem::temp_directory_path() / ("qunbot-small-disk-" + std::to_string(random()));
  std::filesystem::create_directories(dir_);
  const std::string options = "size=" + std::to_string(kib) + "k,mode=0755";
  // Without a namespace no mount is tried, so mounted_ stays false and the folder is plain.
  mounted_ = Available() && ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
  // A lazy detach unmounts even while files on it are still open.
  if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void SmallDisk::Fill(size_t leave) {
  const std::string path = (dir_ / kFiller).string();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string block(4096, 'x');
  // Writes until write returns 0 or -1, which is the point where the tmpfs is full.
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  if (leave > 0) {
    const off_t size = ::lseek(fd, 0, SEEK_END);
    // Rounds up to whole 4096-byte blocks: leave 5000 frees 8192 bytes from the filler's end, and
    // a smaller filler is emptied.
    const off_t give = static_cast<off_t>((leave + 4095) / 4096 * 4096);
    (void)::ftruncate(fd, size > give ? size - give : 0);
  }
  ::close(fd);
}

void SmallDisk::Free() {
  std::error_code ignored;
  std::filesystem::remove(dir_ / kFiller, ignored);
}

}  // namespace qunbot::testing
