/*
 * Takes and releases a lock over the whole file, using fcntl locks owned by the open file
 * description. A held lock is retried with growing pauses until a deadline read from the monotonic
 * clock, so changing the wall clock neither shortens nor stretches the wait.
 */
#include "storage/jet/file_lock.h"

#include <fcntl.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace qunbot::jet {
namespace {

bool TryLock(int fd, short type, int* error) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // the whole file, however long it grows
  // F_OFD_SETLK never blocks; a signal that interrupts it is retried instead of being reported as
  // a failure.
  while (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    if (errno == EINTR) continue;
    *error = errno;
    return false;
  }
  return true;
}

long long NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

Status AcquireFileLock(int fd, LockKind kind, int timeoutMs) {
  const short type = kind == LockKind::kExclusive ? F_WRLCK : F_RDLCK;
  const long long deadline = NowMs() + timeoutMs;
  // Writes hold the lock for milliseconds: poll, starting fast and backing off to 20 ms.
  long pauseNs = 200000;
  for (;;) {
    int error = 0;
    if (TryLock(fd, type, &error)) return Status::Ok();
    // Only these two errors mean another holder has the lock; any other error fails at once.
    if (error != EAGAIN && error != EACCES) {
      return Status::IOError(std::string("cannot lock the database file: ") + std::strerror(error));
    }
    if (NowMs() >= deadline) {
      char waited[32];
      std::snprintf(waited, sizeof waited, "%g s", timeoutMs / 1000.0);
      return Status::Busy(std::string("another program kept the database locked for ") + waited);
    }
    timespec pause{0, pauseNs};
    ::nanosleep(&pause, nullptr);
    // Pauses double: 0.2, 0.4, 0.8, 1.6, 3.2, 6.4 and 12.8 ms; the next, 25.6 ms, is capped, so
    // every later pause is 20 ms.
    pauseNs = pauseNs * 2 > 20000000 ? 20000000 : pauseNs * 2;
  }
}

void ReleaseFileLock(int fd) {
  int error = 0;
  // An unlock failure is ignored.
  TryLock(fd, F_UNLCK, &error);
}

}  // namespace qunbot::jet
