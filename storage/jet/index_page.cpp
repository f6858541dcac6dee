/*
 * Converts between index pages and their whole entries, both ways using the header offsets below.
 * ParseIndexPage walks the bitmap of entry ends, cutting the entry area at each marked end and
 * putting the first entry's shared prefix back on every later entry. BuildIndexPage does the
 * reverse: it writes the header, stores the first entry whole and the rest without the prefix, and
 * marks where each one ends. BuildTreePage first moves an intermediate page's last child into the
 * tail field, and TreePageFits predicts from sizes alone whether BuildTreePage will succeed.
 */
#include "storage/jet/index_page.h"

#include <algorithm>

#include "storage/jet/page_file.h"

namespace qunbot::jet {
namespace {

constexpr size_t kFreeSpace = 0x02;
constexpr size_t kTdef = 0x04;
constexpr size_t kPrev = 0x0C;
constexpr size_t kNext = 0x10;
constexpr size_t kTail = 0x14;
constexpr size_t kPrefixLength = 0x18;  // bytes each entry after the first shares with it
constexpr size_t kLevel = 0x1A;
constexpr size_t kEndsBitmap = 0x1B;

}  // namespace

std::string EntryRowPointer(uint32_t page, uint8_t row) {
  return {static_cast<char>(page >> 16 & 0xFF), static_cast<char>(page >> 8 & 0xFF),
          static_cast<char>(page & 0xFF), static_cast<char>(row)};
}

uint32_t EntryChildPage(const std::string& e) {
  size_t n = e.size();
  return static_cast<uint32_t>(static_cast<uint8_t>(e[n - 4])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(e[n - 3])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(e[n - 2])) << 8 |
         static_cast<uint8_t>(e[n - 1]);
}

std::string ChildPageBytes(uint32_t page) {
  return {static_cast<char>(page >> 24), static_cast<char>(page >> 16 & 0xFF),
          static_cast<char>(page >> 8 & 0xFF), static_cast<char>(page & 0xFF)};
}

size_t SharedPrefix(const std::string& first, const std::string& last, bool leaf) {
  // Minus 4 keeps a child page's bytes out of the prefix, and minus 1 keeps every entry at least
  // one byte longer than it. Example: leaf entries of 10 and 12 bytes give a limit of 9;
  // intermediate ones give 5.
  const size_t limit = std::min(first.size(), last.size()) - (leaf ? 0 : 4) - 1;
  size_t prefix = 0;
  while (prefix < limit && first[prefix] == last[prefix]) ++prefix;
  return prefix;
}

Status ParseIndexPage(ByteSpan b, IndexPage* out) {
  uint16_t free = 0, prefix = 0;
  // Type byte 0x03 is an intermediate page and 0x04 a leaf. The free count may not reach back into
  // the header.
  if (b.size != kPageSize || (b.data[0] != 0x03 && b.data[0] != 0x04) ||
      !b.U16(kFreeSpace, &free) || !b.U16(kPrefixLength, &prefix) ||
      free > kPageSize - kIndexEntriesStart) {
    return Status::Corruption("not an index page");
  }
  out->leaf = b.data[0] == 0x04;
  b.U32(kTdef, &out->tdef);
  b.U32(kPrev, &out->prev);
  b.U32(kNext, &out->next);
  b.U32(kTail, &out->tail);
  b.U8(kLevel, &out->level);
  if (out->leaf) out->tail = 0;
  out->entries.clear();
  const size_t used = kPageSize - free;
  const size_t minimum = out->leaf ? 4 : 8;  // a row pointer, and a child page
  size_t start = kIndexEntriesStart;
  // Bit `end - kIndexEntriesStart` set means an entry ends at offset `end`. Scanning stops where
  // the bitmap would run into the entry area.
  for (size_t end = kIndexEntriesStart + 1; end <= used; ++end) {
    size_t bit = end - kIndexEntriesStart;
    if (kEndsBitmap + bit / 8 >= kIndexEntriesStart) break;
    if (!(b.data[kEndsBitmap + bit / 8] >> (bit % 8) & 1)) continue;
    // Only the first entry is stored whole. Each later one is rebuilt from the first entry's
    // leading `prefix` bytes plus its own stored bytes.
    const size_t shared = out->entries.empty() ? 0 : prefix;
    if (shared > 0 && shared > out->entries.front().size())
      return Status::Corruption("index prefix too long");
    std::string& entry = out->entries.emplace_back();
    entry.reserve(shared + (end - start));
    if (shared > 0) entry.append(out->entries.front(), 0, shared);
    entry.append(reinterpret_cast<const char*>(b.data) + start, end - start);
    if (entry.size() < minimum) return Status::Corruption("short index entry");
    start = end;
  }
  // Bytes after the last marked end count as corruption. A page with no entries passes only when
  // nothing is used.
  if (start != used) return Status::Corruption("index entries do not fill the used space");
  return Status::Ok();
}

bool BuildIndexPage(const IndexPage& page, bool sharePrefix, std::string* out) {
  const std::vector<std::string>& entries = page.entries;
  const size_t prefix = sharePrefix && entries.size() > 1
                            ? SharedPrefix(entries.front(), entries.back(), page.leaf)
                            : 0;
  std::string p(kPageSize, '\0');
  p[0] = page.leaf ? 0x04 : 0x03;
  p[1] = 0x01;
  Put32(p, kTdef, page.tdef);
  Put32(p, kPrev, page.prev);
  Put32(p, kNext, page.next);
  Put32(p, kTail, page.leaf ? 0 : page.tail);
  Put16(p, kPrefixLength, static_cast<uint32_t>(prefix));
  p[kLevel] = static_cast<char>(page.leaf ? 0 : page.level);
  size_t at = kIndexEntriesStart;
  for (size_t i = 0; i < entries.size(); ++i) {
    size_t skip = i == 0 ? 0 : prefix;
    const std::string& e = entries[i];
    // Each entry after the first must keep at least one byte beyond the prefix and still fit in
    // the page.
    if (e.size() <= skip || e.size() - skip > kPageSize - at) return false;
    std::copy(e.begin() + static_cast<std::ptrdiff_t>(skip), e.end(),
              p.begin() + static_cast<std::ptrdiff_t>(at));
    at += e.size() - skip;
    // Example: a first entry of 12 bytes ends at 0x1EC, so bit 12 is set, which is bit 4 of bitmap
    // byte kEndsBitmap + 1.
    size_t bit = at - kIndexEntriesStart;  // each entry's end is marked
    if (kEndsBitmap + bit / 8 >= kIndexEntriesStart) return false;
    p[kEndsBitmap + bit / 8] = static_cast<char>(p[kEndsBitmap + bit / 8] | 1 << (bit % 8));
  }
  Put16(p, kFreeSpace, static_cast<uint32_t>(kPageSize - at));
  *out = std::move(p);
  return true;
}

bool TreePageFits(bool leaf, const std::string* first, const std::string* last) {
  // The prefix is then taken from the entries that remain, as BuildTreePage computes it after its
  // pop_back.
  if (!leaf && last - first > 1) --last;  // the tail child has no entry on the page
  if (first == last) return true;
  const size_t prefix = last - first > 1 ? SharedPrefix(*first, *(last - 1), leaf) : 0;
  size_t bytes = first->size();
  for (const std::string* e = first + 1; e != last; ++e) {
    if (e->size() <= prefix) return false;
    bytes += e->size() - prefix;
  }
  // The first entry counts whole, the rest without the prefix.
  return bytes <= kPageSize - kIndexEntriesStart;
}

bool BuildTreePage(IndexPage page, std::string* out) {
  page.tail = 0;
  // A page with a single child keeps it as an entry and leaves the tail at 0.
  if (!page.leaf && page.entries.size() > 1) {
    page.tail = EntryChildPage(page.entries.back());
    page.entries.pop_back();
  }
  return BuildIndexPage(page, true, out);
}

}  // namespace qunbot::jet
