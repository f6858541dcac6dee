// FileLock: the lock that keeps writers of one database file apart, across processes.
//
// An fcntl lock on the whole file, owned by the open file description (Linux "OFD" locks), so
// two handles on one file exclude each other even inside one process, and closing another
// handle of the same file never drops it. Exclusive for a write, shared for a reader that wants
// a view no writer changes under it. Any thread; the caller serialises calls on one descriptor.
// Layout of what the lock protects and when it is taken: docs/jet4-format.md, "The write lock".
#ifndef QUNBOT_STORAGE_JET_FILE_LOCK_H_
#define QUNBOT_STORAGE_JET_FILE_LOCK_H_

#include "storage/jet/status.h"

namespace qunbot::jet {

enum class LockKind { kShared, kExclusive };

// Takes the lock of `kind` on the file open as `fd`, waiting at most `timeoutMs` for other
// holders to let go. Busy when the time ran out, IOError when the system refuses the lock.
Status AcquireFileLock(int fd, LockKind kind, int timeoutMs);
// Lets go of the lock taken on `fd`.
void ReleaseFileLock(int fd);

}  // namespace qunbot::jet

#endif  // QUNBOT_STORAGE_JET_FILE_LOCK_H_
