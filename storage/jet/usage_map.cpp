/*
 * Reads usage-map rows in place as bit ranges, each covering consecutive pages from a first page.
 * Open builds the ranges: one from the row itself for an inline map, or one for each nonzero
 * bitmap page of a reference map, fetched through the PageViewer. The queries search those ranges
 * in order. DecodeUsageMap lists the marked pages through Next, and SetInlineBit edits an inline
 * row's bytes directly.
 */
#include "storage/jet/usage_map.h"

#include <algorithm>

namespace qunbot::jet {
namespace {

// Bit i lives in byte i / 8 at bit i % 8, lowest bit first; the caller keeps i inside the span.
bool Bit(ByteSpan bits, uint64_t i) { return bits.data[i / 8] >> (i % 8) & 1; }

}  // namespace

Status UsageMapView::Open(ByteSpan row, uint32_t pageLimit, const PageViewer& view) {
  // Clearing first lets one view be reopened; after a Corruption, the ranges read so far remain.
  ranges_.clear();
  bitmapPages_.clear();
  uint8_t type = 0;
  if (!row.U8(0, &type)) return Status::Corruption("empty usage map");
  reference_ = type == 1;
  // Inline map: a 4-byte start page at offset 1, then a bitmap to the row's end. For example,
  // start 100 with 2 bitmap bytes covers pages 100 to 115.
  if (type == 0) {
    uint32_t start = 0;
    if (!row.U32(1, &start)) return Status::Corruption("short inline usage map");
    ranges_.push_back({start, row.Sub(5, row.size - 5)});
    return Status::Ok();
  }
  if (type != 1) return Status::Corruption("unknown usage map type " + std::to_string(type));
  // Reference map: 4-byte page numbers from offset 1. Entry i covers pages from i *
  // kPagesPerMapPage, so entry 2 begins at page 65,472.
  for (size_t i = 0; 1 + 4 * i + 4 <= row.size; ++i) {
    uint32_t mapPage = 0;
    row.U32(1 + 4 * i, &mapPage);
    // A zero entry adds no range, so Reaches is false for its pages.
    if (mapPage == 0) continue;
    ByteSpan page;
    // pageLimit is checked before view is called; a bitmap page's first byte must be 0x05.
    if (mapPage >= pageLimit || !view(mapPage, &page) || page.data[0] != 0x05) {
      return Status::Corruption(
          "usage map names page " + std::to_string(mapPage) +
          (mapPage >= pageLimit ? ", past the end of the file" : ", no bitmap page"));
    }
    ranges_.push_back({static_cast<uint64_t>(i) * kPagesPerMapPage,
                       page.Sub(kMapPageBits, page.size - kMapPageBits)});
    bitmapPages_.push_back(mapPage);
  }
  return Status::Ok();
}

const UsageMapView::Range* UsageMapView::RangeOf(uint32_t page) const {
  for (const Range& r : ranges_) {
    // The subtraction runs only after page >= first, so it cannot wrap.
    if (page >= r.first && page - r.first < 8 * r.bits.size) return &r;
  }
  return nullptr;
}

bool UsageMapView::Reaches(uint32_t page) const { return RangeOf(page) != nullptr; }

bool UsageMapView::Marked(uint32_t page) const {
  const Range* r = RangeOf(page);
  return r != nullptr && Bit(r->bits, page - r->first);
}

bool UsageMapView::Last(uint32_t below, uint32_t* page) const {
  for (auto r = ranges_.rbegin(); r != ranges_.rend(); ++r) {
    // Ranges are walked from the highest down, so the first hit is the answer; a range starting at
    // or above `below` has nothing under it.
    if (below <= r->first) continue;
    // end is a bit count clipped to the range's size; for example, below 105 in a range from 100
    // checks bits 4 down to 0.
    uint64_t end = std::min<uint64_t>(below - r->first, 8 * r->bits.size);
    // Whole zero bytes are passed over a byte at a time.
    while (end > 0) {
      // A whole byte can be skipped only when end sits on a byte boundary.
      if (end % 8 == 0 && r->bits.data[end / 8 - 1] == 0) {
        end -= 8;
        continue;
      }
      if (Bit(r->bits, --end)) {
        *page = static_cast<uint32_t>(r->first + end);
        return true;
      }
    }
  }
  return false;
}

bool UsageMapView::Next(uint32_t from, uint32_t* page) const {
  for (const Range& r : ranges_) {
    const uint64_t bits = 8 * r.bits.size;
    // When `from` lies below a range's first page, the range is searched from bit 0.
    uint64_t i = from > r.first ? from - r.first : 0;
    while (i < bits) {
      // Zero bytes are skipped only from a byte boundary.
      if (i % 8 == 0 && r.bits.data[i / 8] == 0) {
        i += 8;
        continue;
      }
      if (Bit(r.bits, i)) {
        *page = static_cast<uint32_t>(r.first + i);
        return true;
      }
      ++i;
    }
  }
  return false;
}

bool UsageMapView::NextUnmarked(uint32_t from, uint32_t limit, uint32_t* page) const {
  for (const Range& r : ranges_) {
    const uint64_t bits =
        std::min<uint64_t>(8 * r.bits.size, limit > r.first ? limit - r.first : 0);
    for (uint64_t i = from > r.first ? from - r.first : 0; i < bits; ++i) {
      // i + 8 <= bits keeps a skipped full byte inside the limit; i += 7 plus the loop's ++i lands
      // on the next byte.
      if (i % 8 == 0 && i + 8 <= bits && r.bits.data[i / 8] == 0xFF) {
        i += 7;
        continue;
      }
      if (!Bit(r.bits, i)) {
        *page = static_cast<uint32_t>(r.first + i);
        return true;
      }
    }
  }
  return false;
}

Status DecodeUsageMap(ByteSpan map, uint32_t pageLimit, const PageViewer& view,
                      std::vector<uint32_t>* pages) {
  pages->clear();
  UsageMapView v;
  Status s = v.Open(map, pageLimit, view);
  if (!s.ok()) return s;
  // Next writes the found page into `page`, and ++page resumes the search just after it.
  for (uint32_t page = 0; v.Next(page, &page); ++page) {
    if (page >= pageLimit) {
      return Status::Corruption("usage map marks page " + std::to_string(page) +
                                ", past the end of the file (" + std::to_string(pageLimit) +
                                " pages): the file was cut short");
    }
    pages->push_back(page);
    if (page == UINT32_MAX) break;
  }
  return Status::Ok();
}

bool SetInlineBit(std::string& map, uint32_t page, bool on) {
  ByteSpan m = SpanOf(map);
  uint8_t type = 1;
  uint32_t start = 0;
  // type starts at 1 so that only a row read as type 0 passes; a page below the start page is
  // outside the bitmap.
  if (!m.U8(0, &type) || type != 0 || !m.U32(1, &start) || page < start) return false;
  uint64_t bit = page - start;
  // The bit's byte must lie inside the row; for example, start 100 and page 120 give bit 20, in
  // byte 5 + 2 = 7.
  if (5 + bit / 8 >= map.size()) return false;
  char& byte = map[5 + bit / 8];
  byte = static_cast<char>(on ? byte | 1 << (bit % 8) : byte & ~(1 << (bit % 8)));
  return true;
}

}  // namespace qunbot::jet
