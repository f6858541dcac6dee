// Index leaf pages (type 04): entries of key + row pointer, sorted, their ends marked in a
// bitmap. The engine writes leaf pages only for new databases, where each index fits one page.
//
// Pure functions over one page held in a std::string of kPageSize bytes; any thread.
// BuildLeafPage returns false when the entries do not fit one page; ReadIndexEntries returns
// Corruption for a page that is not a well-formed leaf page. Layout: docs/jet4-format.md,
// "Index pages".
#ifndef QUNBOT_STORAGE_JET_INDEX_PAGE_H_
#define QUNBOT_STORAGE_JET_INDEX_PAGE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "storage/jet/status.h"

namespace qunbot::jet {

inline constexpr size_t kIndexEntriesStart = 0x1E0;

// The 4 bytes that end an index entry: the page big-endian in the upper 3 bytes, then the row.
std::string EntryRowPointer(uint32_t page, uint8_t row);
// A leaf page of the table defined on page `tdef` holding `entries`, sorted bytewise (the
// order Jet keeps), written whole, without a shared prefix, as Jet writes small indexes.
bool BuildLeafPage(uint32_t tdef, std::vector<std::string> entries, std::string* page);
// Page `old` (leaf or intermediate, its links kept) holding `entries` instead, sorted as given,
// with the shared prefix Jet uses; false when they do not fit one page.
bool RebuildIndexPage(const std::string& old, const std::vector<std::string>& entries,
                      std::string* page);
// The entries of an index page (leaf or intermediate) in page order, each whole again when the
// page shares a prefix.
Status ReadIndexEntries(const std::string& page, std::vector<std::string>* entries);

}  // namespace qunbot::jet

#endif  // QUNBOT_STORAGE_JET_INDEX_PAGE_H_
