// Page usage maps: which pages a table (or an index, or a long-value column) owns, which of them
// have free space, and, on page 1, which pages of the file are free.
//
// Pure functions and a view over a map row's bytes; any thread. See docs/jet4-format.md, "Usage
// maps". An inline map (type 0) is a start page and a bitmap; a reference map (type 1) lists pages
// of type 0x05 that each hold a bitmap for 32,736 pages.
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
inline constexpr size_t kMapPageBits = 4;  // where a bitmap page's bits start

// A view of page `number`; false when there is no such page.
using PageViewer = std::function<bool(uint32_t number, ByteSpan* page)>;

// A usage map row as the bitmaps it is made of, read in place (the views stay valid as long as
// the pages they look at).
class UsageMapView {
 public:
  // Reads the map row `row`. Corruption for a row that is no map, or a reference map that names
  // a page past `pageLimit` (the file's end) or one that is no bitmap page.
  Status Open(ByteSpan row, uint32_t pageLimit, const PageViewer& view);

  bool IsReference() const { return reference_; }
  // A reference map's bitmap pages, ascending; none for an inline map.
  const std::vector<uint32_t>& BitmapPages() const { return bitmapPages_; }
  // Whether the map has a bit for `page`, and whether it is set.
  bool Reaches(uint32_t page) const;
  bool Marked(uint32_t page) const;
  // The highest marked page below `below`; false when there is none.
  bool Last(uint32_t below, uint32_t* page) const;
  // The lowest marked page at or above `from`; false when there is none.
  bool Next(uint32_t from, uint32_t* page) const;
  // The lowest page at or above `from` that the map reaches but does not mark, below `limit`.
  bool NextUnmarked(uint32_t from, uint32_t limit, uint32_t* page) const;

 private:
  struct Range {
    uint64_t first = 0;  // the page of bit 0
    ByteSpan bits;
  };
  const Range* RangeOf(uint32_t page) const;
  std::vector<Range> ranges_;  // ascending; one for an inline map
  std::vector<uint32_t> bitmapPages_;
  bool reference_ = false;
};

// Lists the pages marked in the map row `map`, ascending. Corruption when a marked page lies at or
// past `pageLimit`: a map never names a page past the end of the file, so the file was cut short.
Status DecodeUsageMap(ByteSpan map, uint32_t pageLimit, const PageViewer& view,
                      std::vector<uint32_t>* pages);

// Sets or clears `page`'s bit in an inline map held in `map` (the map row's bytes, changed in
// place); false when the page lies outside the bitmap's range.
bool SetInlineBit(std::string& map, uint32_t page, bool on);

}  // namespace qunbot::jet

#endif  // QUNBOT_STORAGE_JET_USAGE_MAP_H_
