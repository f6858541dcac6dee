// Index pages (type 03 intermediate, type 04 leaf): a header with the page's links, then entries
// of key + row pointer (+ child page on intermediate pages), sorted, their ends marked in a
// bitmap, every entry after the first without the prefix all entries share with the first.
//
// Pure functions over one page of kPageSize bytes; any thread. ParseIndexPage returns
// Corruption for a page that is not a well-formed index page; BuildIndexPage returns false when
// the entries do not fit one page. Layout: docs/jet4-format.md, "Index pages".
#ifndef QUNBOT_STORAGE_JET_INDEX_PAGE_H_
#define QUNBOT_STORAGE_JET_INDEX_PAGE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "storage/jet/bytes.h"
#include "storage/jet/status.h"

namespace qunbot::jet {

inline constexpr size_t kIndexEntriesStart = 0x1E0;

// An index page as its fields and whole entries.
struct IndexPage {
  bool leaf = true;
  uint32_t tdef = 0;  // the owning table's definition page
  uint32_t prev = 0;  // neighbours on the same level (0: none)
  uint32_t next = 0;
  // Intermediate pages with more than one child: the last child, which has no entry on the page.
  uint32_t tail = 0;
  uint8_t level = 0;  // height above the leaves: 0 on a leaf, one more than its children above
  std::vector<std::string> entries;  // as stored, in page order
};

// The 4 bytes that end a leaf entry: the page big-endian in the upper 3 bytes, then the row.
std::string EntryRowPointer(uint32_t page, uint8_t row);
// The child page that ends an intermediate entry (4 bytes big-endian), and those bytes.
uint32_t EntryChildPage(const std::string& entry);
std::string ChildPageBytes(uint32_t page);

Status ParseIndexPage(ByteSpan page, IndexPage* out);
// The prefix a page whose first and last entries these are leaves out of every entry after the
// first: what the two share, short of the last byte of their key and row pointer (and never a
// child page's bytes).
size_t SharedPrefix(const std::string& first, const std::string& last, bool leaf);
// `sharePrefix` false writes every entry whole, as Jet writes the small indexes of a new
// database. With it, the prefix is the one the first and last entries share, short of the last
// byte of their key and row pointer (never a child page's bytes).
bool BuildIndexPage(const IndexPage& page, bool sharePrefix, std::string* out);
// BuildIndexPage with a shared prefix for a page whose entries, on an intermediate page, include
// its last child's: with more than one child, that last one becomes the tail.
bool BuildTreePage(IndexPage page, std::string* out);
// Whether the entries [first, last) fit one page as BuildTreePage stores them; reckoned from their
// sizes and the shared prefix, without building the page.
bool TreePageFits(bool leaf, const std::string* first, const std::string* last);

}  // namespace qunbot::jet

#endif  // QUNBOT_STORAGE_JET_INDEX_PAGE_H_
