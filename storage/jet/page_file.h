// PageFile: a Jet 4 file as numbered 4,096-byte pages, and its decoded database header.
//
// One PageFile per open database; not thread-safe (the Database that owns it is used under its
// caller's lock). Open checks the header (see docs/jet4-format.md, "Database header") and
// refuses, with a Status that says why, an empty file, files that are not Jet 4, later formats,
// encrypted files, files with a database password and a file whose length is not a whole number
// of pages (one cut short). Writes go to the file at once; Sync() flushes them to the disk.
//
// Pages are read without a copy: the file is mapped shared and read-only, so a page view shows
// the file as it is, whoever wrote it; only growth needs a new mapping (taken at Lock() and after
// a write). A page view stays valid until the next Write() or Lock(). OpenBytes() serves an
// image held in memory instead (writes change the image, Sync() does nothing): for fuzzing.
//
// Lock() takes the file's cross-process lock (storage/jet/file_lock.h): exclusive around every
// write, shared around reads that must see no writer at work. Taking it also refreshes the view of
// the file (its page count), so what another program appended meanwhile is seen, and checks it
// again: a file that became empty, lost part of a page or shrank (cut short by another program)
// is refused with Corruption, so nothing is ever written into it. When the file's name now
// names another file (`jetdb compact` put a compacted copy in its place), the new file is opened
// and locked instead, and Generation() counts up. Locks nest: an inner Lock() of a kind already
// held only counts. Write() refuses to run without the exclusive lock, so no write can slip
// past it.
#ifndef QUNBOT_STORAGE_JET_PAGE_FILE_H_
#define QUNBOT_STORAGE_JET_PAGE_FILE_H_

#include <cstdint>
#include <filesystem>
#include <string>

#include "storage/jet/bytes.h"
#include "storage/jet/file_lock.h"
#include "storage/jet/status.h"

namespace qunbot::jet {

inline constexpr size_t kPageSize = 4096;
// How long a write waits for another program's lock, unless told otherwise.
inline constexpr int kDefaultLockTimeoutMs = 5000;

class PageFile {
 public:
  PageFile() = default;
  ~PageFile();
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  Status Open(const std::filesystem::path& path, bool writable);
  // A database image in memory, for fuzzing: the same checks, no lock, no disk.
  Status OpenBytes(std::string bytes, bool writable);
  void Close();

  uint32_t PageCount() const { return pageCount_; }
  // Counts the files this object has had open under its name: one more each time Lock() found
  // the name given to another file and opened that one.
  uint64_t Generation() const { return generation_; }
  uint16_t CodePage() const { return codePage_; }
  // A view of page `number` (exactly kPageSize bytes); error past the end of the file.
  Status Page(uint32_t number, ByteSpan* page) const;
  // Copies page `number` into `*page`, for a page about to be changed.
  Status Read(uint32_t number, std::string* page) const;
  // Writes a whole page; `number` may be PageCount() to append one.
  Status Write(uint32_t number, const std::string& page);
  // Flushes every write so far to stable storage (the file's data and its length).
  Status Sync();

  // Takes the lock of `kind`, waiting up to the lock timeout (Busy after it); an exclusive lock
  // needs a file open for writing and cannot be asked for under a shared one. Every Lock() that
  // returned ok is matched by one Unlock().
  Status Lock(LockKind kind);
  void Unlock();
  bool HoldsExclusiveLock() const { return lockDepth_ > 0 && lockKind_ == LockKind::kExclusive; }
  // How long Lock() waits for another program's lock (default 5 s).
  void SetLockTimeout(int milliseconds) { lockTimeoutMs_ = milliseconds; }

 private:
  Status CheckHeader();
  // Takes in pages that another program appended since the file was opened; refuses a file
  // that is empty, ends inside a page or has fewer pages than were seen before.
  Status Refresh();
  // When the name now names another file than the one open: opens that one, locks it with the
  // lock held on the old one, and lets the old one go.
  Status FollowReplacement();
  void Unmap();

  int fd_ = -1;
  const uint8_t* map_ = nullptr;  // the file's mapping, mapLength_ bytes (may pass its end)
  size_t mapLength_ = 0;
  bool inMemory_ = false;
  std::string bytes_;  // the image, when in memory
  std::string path_;
  bool writable_ = false;
  int lockDepth_ = 0;
  LockKind lockKind_ = LockKind::kShared;
  int lockTimeoutMs_ = kDefaultLockTimeoutMs;
  uint32_t pageCount_ = 0;
  uint16_t codePage_ = 0;
  uint64_t generation_ = 0;
};

// Holds a PageFile's lock while it lives: `FileLockGuard g; Status s = g.Take(file, kind);`.
class FileLockGuard {
 public:
  FileLockGuard() = default;
  ~FileLockGuard() { Release(); }
  FileLockGuard(const FileLockGuard&) = delete;
  FileLockGuard& operator=(const FileLockGuard&) = delete;
  Status Take(PageFile& file, LockKind kind) {
    Release();
    Status s = file.Lock(kind);
    if (s.ok()) file_ = &file;
    return s;
  }
  void Release() {
    if (file_ != nullptr) file_->Unlock();
    file_ = nullptr;
  }

 private:
  PageFile* file_ = nullptr;
};

// The RC4 stream used to mask the header region; applying it twice restores the bytes.
void Rc4(const uint8_t* key, size_t keyLength, uint8_t* data, size_t length);
// Offset and length of the masked header region, and the mask's key.
inline constexpr size_t kHeaderMaskOffset = 0x18;
inline constexpr size_t kHeaderMaskLength = 128;
inline constexpr uint8_t kHeaderMaskKey[4] = {0xC7, 0xDA, 0x39, 0x6B};

}  // namespace qunbot::jet

#endif  // QUNBOT_STORAGE_JET_PAGE_FILE_H_
