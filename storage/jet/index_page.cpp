#include "storage/jet/index_page.h"

#include <algorithm>

#include "storage/jet/bytes.h"
#include "storage/jet/page_file.h"

namespace qunbot::jet {
namespace {

constexpr size_t kFreeSpace = 0x02;
constexpr size_t kTdef = 0x04;
constexpr size_t kPrefixLength = 0x18;  // bytes each entry after the first shares with it
constexpr size_t kEndsBitmap = 0x1B;

}  // namespace

std::string EntryRowPointer(uint32_t page, uint8_t row) {
  return {static_cast<char>(page >> 16 & 0xFF), static_cast<char>(page >> 8 & 0xFF),
          static_cast<char>(page & 0xFF), static_cast<char>(row)};
}

bool BuildLeafPage(uint32_t tdef, std::vector<std::string> entries, std::string* page) {
  std::sort(entries.begin(), entries.end());
  std::string p(kPageSize, '\0');
  p[0] = 0x04;
  p[1] = 0x01;
  Put32(p, kTdef, tdef);
  size_t at = kIndexEntriesStart;
  for (const std::string& e : entries) {
    if (e.empty() || e.size() > kPageSize - at) return false;
    std::copy(e.begin(), e.end(), p.begin() + static_cast<std::ptrdiff_t>(at));
    at += e.size();
    size_t bit = at - kIndexEntriesStart;  // each entry's end is marked
    if (kEndsBitmap + bit / 8 >= kIndexEntriesStart) return false;
    p[kEndsBitmap + bit / 8] = static_cast<char>(p[kEndsBitmap + bit / 8] | 1 << (bit % 8));
  }
  Put16(p, kFreeSpace, static_cast<uint32_t>(kPageSize - at));
  *page = std::move(p);
  return true;
}

bool RebuildIndexPage(const std::string& old, const std::vector<std::string>& entries,
                      std::string* page) {
  // Every entry after the first leaves out the bytes all entries share with the first (never
  // the row byte of a leaf entry's pointer, so each keeps at least one byte).
  size_t prefix = 0;
  if (entries.size() > 1) {
    const std::string& first = entries.front();
    const std::string& last = entries.back();
    size_t limit = std::min(first.size(), last.size()) - 1;
    while (prefix < limit && first[prefix] == last[prefix]) ++prefix;
  }
  std::string p(kPageSize, '\0');
  std::copy(old.begin(), old.begin() + kEndsBitmap, p.begin());  // type, owner, links
  Put16(p, kPrefixLength, static_cast<uint32_t>(prefix));
  size_t at = kIndexEntriesStart;
  for (size_t i = 0; i < entries.size(); ++i) {
    size_t skip = i == 0 ? 0 : prefix;
    const std::string& e = entries[i];
    if (e.size() <= skip || e.size() - skip > kPageSize - at) return false;
    std::copy(e.begin() + static_cast<std::ptrdiff_t>(skip), e.end(), p.begin() + static_cast<std::ptrdiff_t>(at));
    at += e.size() - skip;
    size_t bit = at - kIndexEntriesStart;
    if (kEndsBitmap + bit / 8 >= kIndexEntriesStart) return false;
    p[kEndsBitmap + bit / 8] = static_cast<char>(p[kEndsBitmap + bit / 8] | 1 << (bit % 8));
  }
  Put16(p, kFreeSpace, static_cast<uint32_t>(kPageSize - at));
  *page = std::move(p);
  return true;
}

Status ReadIndexEntries(const std::string& page, std::vector<std::string>* entries) {
  ByteSpan b = SpanOf(page);
  uint16_t free = 0, prefix = 0;
  if (b.size != kPageSize || (b.data[0] != 0x03 && b.data[0] != 0x04) || !b.U16(kFreeSpace, &free) ||
      !b.U16(kPrefixLength, &prefix) || free > kPageSize - kIndexEntriesStart) {
    return Status::Corruption("not an index page");
  }
  const size_t used = kPageSize - free;
  entries->clear();
  size_t start = kIndexEntriesStart;
  for (size_t end = kIndexEntriesStart + 1; end <= used; ++end) {
    size_t bit = end - kIndexEntriesStart;
    if (kEndsBitmap + bit / 8 >= kIndexEntriesStart) break;
    if (!(b.data[kEndsBitmap + bit / 8] >> (bit % 8) & 1)) continue;
    std::string entry = b.Str(start, end - start);
    if (!entries->empty()) {
      if (prefix > entries->front().size()) return Status::Corruption("index prefix too long");
      entry = entries->front().substr(0, prefix) + entry;
    }
    entries->push_back(std::move(entry));
    start = end;
  }
  if (start != used) return Status::Corruption("index entries do not fill the used space");
  return Status::Ok();
}

}  // namespace qunbot::jet
