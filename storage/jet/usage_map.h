// Page usage maps: which pages a table owns (or which of them have free space).
//
// Pure functions over a map row's bytes; any thread. See docs/jet4-format.md, "Usage maps".
// An inline map (type 0) is a start page and a bitmap; a reference map (type 1) lists pages of
// type 0x05 that each hold a bitmap for 32,736 pages.
#ifndef QUNBOT_STORAGE_JET_USAGE_MAP_H_
#define QUNBOT_STORAGE_JET_USAGE_MAP_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "storage/jet/bytes.h"
#include "storage/jet/status.h"

namespace qunbot::jet {

inline constexpr uint32_t kPagesPerMapPage = (4096 - 4) * 8;

// Reads page `number` (for reference maps); returns false when it cannot.
using PageReader = std::function<bool(uint32_t number, std::string* page)>;

// Lists the pages marked in `map`, ascending, each below `pageLimit`.
Status DecodeUsageMap(ByteSpan map, uint32_t pageLimit, const PageReader& read,
                      std::vector<uint32_t>* pages);

// Marks `page` in an inline map held in `map` (the map row's bytes, changed in place); false
// when the page lies outside the bitmap's range.
bool MarkInlinePage(std::string& map, uint32_t page);

}  // namespace qunbot::jet

#endif  // QUNBOT_STORAGE_JET_USAGE_MAP_H_
