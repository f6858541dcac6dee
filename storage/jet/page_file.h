// PageFile: a Jet 4 file as numbered 4,096-byte pages, and its decoded database header.
//
// One PageFile per open database; not thread-safe (the Database that owns it is used under its
// caller's lock). Open checks the header (see docs/jet4-format.md, "Database header") and
// refuses, with a Status that says why, files that are not Jet 4, later formats, encrypted files
// and files with a database password. Writes go to the file at once; Sync() flushes them to disk.
#ifndef QUNBOT_STORAGE_JET_PAGE_FILE_H_
#define QUNBOT_STORAGE_JET_PAGE_FILE_H_

#include <cstdint>
#include <filesystem>
#include <string>

#include "storage/jet/status.h"

namespace qunbot::jet {

inline constexpr size_t kPageSize = 4096;

class PageFile {
 public:
  PageFile() = default;
  ~PageFile();
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  Status Open(const std::filesystem::path& path, bool writable);
  void Close();

  uint32_t PageCount() const { return pageCount_; }
  uint16_t CodePage() const { return codePage_; }
  // Reads page `number` into `*page` (exactly kPageSize bytes); error past the end of the file.
  Status Read(uint32_t number, std::string* page) const;
  // Writes a whole page; `number` may be PageCount() to append one.
  Status Write(uint32_t number, const std::string& page);
  // Flushes every write so far to stable storage.
  Status Sync();

 private:
  Status CheckHeader();

  int fd_ = -1;
  bool writable_ = false;
  uint32_t pageCount_ = 0;
  uint16_t codePage_ = 0;
};

// The RC4 stream used to mask the header region; applying it twice restores the bytes.
void Rc4(const uint8_t* key, size_t keyLength, uint8_t* data, size_t length);
// Offset and length of the masked header region, and the mask's key.
inline constexpr size_t kHeaderMaskOffset = 0x18;
inline constexpr size_t kHeaderMaskLength = 128;
inline constexpr uint8_t kHeaderMaskKey[4] = {0xC7, 0xDA, 0x39, 0x6B};

}  // namespace qunbot::jet

#endif  // QUNBOT_STORAGE_JET_PAGE_FILE_H_
