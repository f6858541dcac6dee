/*
 * Presents a Jet 4 database, on disk or as an in-memory image, as numbered 4,096-byte pages. Open
 * and OpenBytes both run Refresh, which checks the length and, for a file, maps it read-only and
 * shared, and then CheckHeader, which unmasks a copy of page 0 and refuses formats and protections
 * it cannot serve; any failure closes again. Lock takes the cross-process lock, then follows a
 * replaced file, refreshes the page count and rechecks the header, and Unlock releases only at the
 * outermost level. Page hands out views into the mapping or image, Read copies one, and Write
 * stores a whole page under the exclusive lock, refreshing when it appends.
 */
#include "storage/jet/page_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "storage/jet/bytes.h"

namespace qunbot::jet {

// The key schedule permutes s by the key bytes, taken cyclically; the output loop then XORs each
// data byte in place with the next keystream byte.
void Rc4(const uint8_t* key, size_t keyLength, uint8_t* data, size_t length) {
  uint8_t s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<uint8_t>(i);
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + key[i % keyLength]) & 0xFF;
    std::swap(s[i], s[j]);
  }
  for (size_t n = 0, i = 0, j = 0; n < length; ++n) {
    i = (i + 1) & 0xFF;
    j = (j + s[i]) & 0xFF;
    std::swap(s[i], s[j]);
    data[n] ^= s[(s[i] + s[j]) & 0xFF];
  }
}

PageFile::~PageFile() { Close(); }

// Resets what says a file is open, so it may run twice, and Open and OpenBytes call it first to
// drop an earlier file; writable_, path_, codePage_ and generation_ keep their values.
void PageFile::Close() {
  Unmap();
  if (fd_ >= 0) ::close(fd_);  // closing the descriptor lets go of its lock
  fd_ = -1;
  inMemory_ = false;
  bytes_.clear();
  pageCount_ = 0;
  // A lock still counted is forgotten here; the file lock itself went with the descriptor.
  lockDepth_ = 0;
}

void PageFile::Unmap() {
  // map_ is kept as a const pointer, but munmap needs a plain one.
  if (map_ != nullptr) ::munmap(const_cast<uint8_t*>(map_), mapLength_);
  map_ = nullptr;
  mapLength_ = 0;
}

Status PageFile::OpenBytes(std::string bytes, bool writable) {
  Close();
  inMemory_ = true;
  writable_ = writable;
  // A name for error messages; Refresh sees inMemory_ and takes the length from bytes_, never
  // mapping.
  path_ = "(memory)";
  bytes_ = std::move(bytes);
  // Refresh must come first: CheckHeader reads page 0 through Page, which refuses any page while
  // pageCount_ is 0.
  Status s = Refresh();
  if (s.ok()) s = CheckHeader();
  if (!s.ok()) Close();
  return s;
}

Status PageFile::Open(const std::filesystem::path& path, bool writable) {
  Close();
  // O_CLOEXEC keeps the descriptor, and with it the lock, out of programs started by exec.
  fd_ = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd_ < 0) return Status::IOError("cannot open " + path.string() + ": " + std::strerror(errno));
  writable_ = writable;
  path_ = path.string();
  Status s = Refresh();
  if (s.ok()) s = CheckHeader();
  if (!s.ok()) Close();
  return s;
}

namespace {

// Pages(1) gives "1 page", Pages(3) gives "3 pages".
std::string Pages(uint64_t n) { return std::to_string(n) + (n == 1 ? " page" : " pages"); }

}  // namespace

// A Jet file only ever grows by whole pages; anything else is a file cut short (or not a Jet
// file at all), and nothing may be written into it.
Status PageFile::Refresh() {
  uint64_t size = bytes_.size();
  if (!inMemory_) {
    struct stat st {};
    // A directory, device or pipe is refused before its size is trusted.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
      return Status::IOError(path_ + " is not a regular file");
    }
    size = static_cast<uint64_t>(st.st_size);
  }
  if (size == 0) return Status::Corruption("empty file (0 bytes): not a Jet database");
  // For example 10,000 bytes leaves 10000 % 4096 = 1,808 bytes over and is refused.
  if (size % kPageSize != 0) {
    return Status::Corruption("file length " + std::to_string(size) +
                              " is not a whole number of 4,096-byte pages: the file was cut short");
  }
  const uint64_t pages = size / kPageSize;
  // More pages than 24 bits can number.
  if (pages > 0xFFFFFF) return Status::NotSupported("file is larger than a Jet 4 database can be");
  // pageCount_ is 0 after Close and after FollowReplacement, so the shrink check only compares
  // against a count seen in this same file.
  if (pages < pageCount_) {
    return Status::Corruption("the file shrank from " + Pages(pageCount_) + " to " + Pages(pages) +
                              " while it was open: it was cut short");
  }
  pageCount_ = static_cast<uint32_t>(pages);
  if (inMemory_) return Status::Ok();
  const size_t needed = static_cast<size_t>(pageCount_) * kPageSize;
  // The current mapping already covers every page.
  if (map_ != nullptr && needed <= mapLength_) return Status::Ok();
  // A new mapping, with room to grow: pages appended later (by us or another program) show in it
  // without mapping again until it is full. Mapping past the file's end is allowed; only those
  // bytes must not be read, and no page past pageCount_ is.
  Unmap();
  // Example: 100 pages give 409,600 + 204,800 + 1,048,576 = 1,662,976 bytes, room for 406 pages.
  size_t length = needed + needed / 2 + 256 * kPageSize;
  // Read-only because writes go through pwrite; shared so those writes, and other programs', show
  // in the mapping.
  void* map = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd_, 0);
  if (map == MAP_FAILED)
    return Status::IOError("cannot map " + path_ + ": " + std::strerror(errno));
  // Unmap ran before mmap, so after a failure map_ is null and the next Refresh maps anew.
  map_ = static_cast<const uint8_t*>(map);
  mapLength_ = length;
  return Status::Ok();
}

Status PageFile::FollowReplacement() {
  struct stat named {
  }, open{};
  // Same device and inode means the name still names the open file; a failed stat, such as a
  // removed name, keeps the old file in use.
  if (inMemory_ || ::stat(path_.c_str(), &named) != 0 || ::fstat(fd_, &open) != 0 ||
      (named.st_dev == open.st_dev && named.st_ino == open.st_ino)) {
    return Status::Ok();
  }
  const int fd = ::open(path_.c_str(), (writable_ ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return Status::IOError("cannot open " + path_ + ": " + std::strerror(errno));
  // The new file is locked with the kind Lock has just set, before the old one is closed, so no
  // moment passes without the lock.
  Status s = AcquireFileLock(fd, lockKind_, lockTimeoutMs_);
  if (!s.ok()) {
    ::close(fd);
    return s;
  }
  // The mapping belongs to the old file and must go before its descriptor.
  Unmap();
  ::close(fd_);  // lets go of the old file's lock
  fd_ = fd;
  // A compacted copy may be smaller; zeroing keeps Refresh from calling it shrunk.
  pageCount_ = 0;
  ++generation_;
  s = Refresh();
  // On failure fd_ already names the new file; Lock then calls Unlock, which releases its lock.
  return s.ok() ? CheckHeader() : s;
}

Status PageFile::Lock(LockKind kind) {
  if (inMemory_) {
    if (kind == LockKind::kExclusive && !writable_)
      return Status::IOError("database is not open for writing");
    // An image only counts depth; the kind is fixed by the outermost Lock.
    if (lockDepth_++ == 0) lockKind_ = kind;
    return Status::Ok();
  }
  if (fd_ < 0) return Status::IOError("database is not open");
  // A nested shared request under an exclusive lock is only counted; the exclusive kind stays.
  if (lockDepth_ > 0) {
    if (kind == LockKind::kExclusive && lockKind_ == LockKind::kShared) {
      return Status::InvalidArgument("a write was asked for under a read lock");
    }
    ++lockDepth_;
    return Status::Ok();
  }
  if (kind == LockKind::kExclusive && !writable_) {
    return Status::IOError("database is not open for writing");
  }
  // Busy after the timeout gets the path and a note that nothing happened added to its message.
  Status s = AcquireFileLock(fd_, kind, lockTimeoutMs_);
  if (!s.ok()) {
    return s.code() == Status::Code::kBusy
               ? Status::Busy(s.message() + " (" + path_ + "); nothing was " +
                              (kind == LockKind::kExclusive ? "written" : "read"))
               : s;
  }
  // Set before FollowReplacement, which locks a new file with lockKind_, and so that Unlock on
  // failure releases the lock.
  lockDepth_ = 1;
  lockKind_ = kind;
  // The file as it is now: another program may have appended pages since we last looked, or put
  // a compacted copy in its place.
  s = FollowReplacement();
  // Picks up pages appended since the last look, whether or not the file was replaced.
  if (s.ok()) s = Refresh();
  if (s.ok()) s = CheckHeader();
  if (!s.ok()) Unlock();
  return s;
}

void PageFile::Unlock() {
  // An extra Unlock at depth 0 is ignored; an image has no file lock to release.
  if (lockDepth_ == 0 || --lockDepth_ > 0 || inMemory_) return;
  ReleaseFileLock(fd_);
}

// Database header: see docs/jet4-format.md, "Database header".
Status PageFile::CheckHeader() {
  std::string page;
  // A copy, because unmasking changes the bytes and the mapping is read-only.
  Status s = Read(0, &page);
  if (!s.ok()) return s;
  // h views the copy, so reads made after the Rc4 call below see unmasked bytes; the signature and
  // version lie before the masked region.
  ByteSpan h = SpanOf(page);
  if (h.data[0] != 0x00 || h.Str(4, 15) != std::string("Standard Jet DB", 15)) {
    if (h.Str(4, 15) == std::string("Standard ACE DB", 15)) {
      return Status::NotSupported("Access 2007 or later (ACE) database; only Jet 4 is supported");
    }
    return Status::Corruption("not a Jet database (no \"Standard Jet DB\" signature)");
  }
  // 0 is refused as older, 1 is Jet 4, 2 and up as later.
  uint8_t version = h.data[0x14];
  if (version == 0)
    return Status::NotSupported("Jet 3 (Access 97) database; only Jet 4 is supported");
  if (version >= 2)
    return Status::NotSupported("Access 2007 or later database; only Jet 4 is supported");
  if (version != 1) return Status::Corruption("unknown format version");
  auto* raw = reinterpret_cast<uint8_t*>(page.data());
  // Unmasks bytes 0x18 to 0x97, which hold the code page, key, password field and creation date
  // read below.
  Rc4(kHeaderMaskKey, sizeof kHeaderMaskKey, raw + kHeaderMaskOffset, kHeaderMaskLength);
  uint32_t key = 0;
  h.U16(0x3C, &codePage_);
  h.U32(0x3E, &key);
  if (key != 0) return Status::NotSupported("encrypted database (nonzero database key)");
  // The password field holds only the creation-date mask when there is no password.
  double created = 0;
  h.F64(0x72, &created);
  uint32_t mask = 0;
  // The range check keeps the conversion defined for NaN and huge values; going through int32
  // keeps a negative value's bits. Example: 36526.5 becomes 36526, mask 0x00008EAE.
  if (std::isfinite(created) && created > -2147483648.0 && created < 2147483648.0) {
    mask = static_cast<uint32_t>(static_cast<int32_t>(created));
  }
  // Each of the 40 bytes at 0x42 is XORed with a mask byte, low byte first, repeating every 4; any
  // nonzero result means a password is set.
  for (size_t i = 0; i < 40; ++i) {
    uint8_t m = static_cast<uint8_t>(mask >> (8 * (i % 4)));
    if ((raw[0x42 + i] ^ m) != 0) {
      return Status::NotSupported("database is protected by a password");
    }
  }
  return Status::Ok();
}

Status PageFile::Page(uint32_t number, ByteSpan* page) const {
  if (fd_ < 0 && !inMemory_) return Status::IOError("database is not open");
  // Since mapLength_ is at least pageCount_ pages, every accepted number lies inside the mapping
  // or image.
  if (number >= pageCount_) {
    return Status::Corruption("page " + std::to_string(number) +
                              " lies past the end of the file (" + Pages(pageCount_) +
                              "): the file was cut short");
  }
  // The view points into bytes_ or map_, which a later Write may reallocate or Refresh may
  // replace.
  const uint8_t* base = inMemory_ ? reinterpret_cast<const uint8_t*>(bytes_.data()) : map_;
  *page = {base + static_cast<size_t>(number) * kPageSize, kPageSize};
  return Status::Ok();
}

Status PageFile::Read(uint32_t number, std::string* page) const {
  ByteSpan view;
  Status s = Page(number, &view);
  if (s.ok()) page->assign(reinterpret_cast<const char*>(view.data), view.size);
  return s;
}

Status PageFile::Write(uint32_t number, const std::string& page) {
  if ((fd_ < 0 && !inMemory_) || !writable_)
    return Status::IOError("database is not open for writing");
  if (!HoldsExclusiveLock()) return Status::InvalidArgument("write without the write lock");
  // number equal to pageCount_ appends; anything larger would leave a hole.
  if (page.size() != kPageSize || number > pageCount_) {
    return Status::InvalidArgument("bad page write");
  }
  if (inMemory_) {
    // Grows the image only when appending; replace then overwrites exactly one page.
    bytes_.resize(std::max(bytes_.size(), (static_cast<size_t>(number) + 1) * kPageSize));
    bytes_.replace(static_cast<size_t>(number) * kPageSize, kPageSize, page);
    if (number == pageCount_) ++pageCount_;
    return Status::Ok();
  }
  size_t done = 0;
  // pwrite may write only part; the loop carries on from where it stopped, retries EINTR and
  // treats 0 as failure.
  while (done < kPageSize) {
    ssize_t n = ::pwrite(fd_, page.data() + done, kPageSize - done,
                         static_cast<off_t>(number) * kPageSize + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Status::IOError("cannot write page " + std::to_string(number));
    done += static_cast<size_t>(n);
  }
  // Refresh reads the new length with fstat and remaps when the mapping has no room left.
  if (number == pageCount_) return Refresh();  // the file grew: the mapping may need to
  return Status::Ok();
}

Status PageFile::Sync() {
  if (inMemory_) return Status::Ok();
  if (fd_ < 0) return Status::IOError("database is not open");
  // fdatasync flushes the data and the metadata needed to read it back, including the length.
  if (::fdatasync(fd_) != 0)
    return Status::IOError(std::string("fdatasync: ") + std::strerror(errno));
  return Status::Ok();
}

}  // namespace qunbot::jet
