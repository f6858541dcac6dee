// Page maps and pages: reading and changing usage maps, handing out pages for new content (free
// ones first) and giving pages back. Part of Database. Layout: docs/jet4-format.md, "Usage maps".
#include <algorithm>

#include "storage/jet/data_page.h"
#include "storage/jet/database.h"
#include "storage/jet/usage_map.h"

namespace qunbot::jet {

Status Database::ReadMapRow(uint32_t pointer, std::string* page, size_t* start, size_t* end) {
  const uint32_t number = pointer >> 8;
  Status s = file_.Read(number, page);
  if (!s.ok()) return s;
  uint16_t flags = 0;
  if ((*page)[0] != 0x01 || !RowBounds(*page, pointer & 0xFF, start, end, &flags)) {
    return Status::Corruption(PagePrefix(number) + "bad usage map row");
  }
  return Status::Ok();
}

Status Database::MapRow(uint32_t pointer, ByteSpan* row) {
  ByteSpan page;
  Status s = file_.Page(pointer >> 8, &page);
  if (!s.ok()) return s;
  size_t start = 0, end = 0;
  uint16_t flags = 0;
  if (page.data[0] != 0x01 || !RowBounds(page, pointer & 0xFF, &start, &end, &flags)) {
    return Status::Corruption(PagePrefix(pointer >> 8) + "bad usage map row");
  }
  *row = page.Sub(start, end - start);
  return Status::Ok();
}

Status Database::ViewMap(uint32_t pointer, UsageMapView* map) {
  ByteSpan row;
  Status s = MapRow(pointer, &row);
  return s.ok() ? map->Open(row, file_.PageCount(),
                            [this](uint32_t n, ByteSpan* p) { return file_.Page(n, p).ok(); })
                : s;
}

Status Database::MapPages(uint32_t pointer, std::vector<uint32_t>* pages) {
  ByteSpan row;
  Status s = MapRow(pointer, &row);
  return s.ok() ? DecodeUsageMap(
                      row, file_.PageCount(),
                      [this](uint32_t n, ByteSpan* p) { return file_.Page(n, p).ok(); }, pages)
                : s;
}

// The free-page map (page 1, row 0) counts every page past the end of the file as free; a page
// past the end that it marks in use was cut off.
Status Database::CheckFreePageMap() {
  UsageMapView map;
  Status s = ViewMap(kGlobalMapPointer, &map);
  if (!s.ok()) return s;
  uint32_t page = 0;
  if (map.NextUnmarked(file_.PageCount(), UINT32_MAX, &page)) {
    return Status::Corruption("the free-page map marks page " + std::to_string(page) +
                              ", past the end of the file (" + std::to_string(file_.PageCount()) +
                              " pages), as in use: the file was cut short");
  }
  return Status::Ok();
}

namespace {

std::string NewBitmapPage() {
  std::string page(kPageSize, '\0');
  page[0] = 0x05;
  page[1] = 0x01;
  return page;
}

void SetBit(std::string& bitmapPage, uint32_t bit, bool on) {
  char& byte = bitmapPage[kMapPageBits + bit / 8];
  byte = static_cast<char>(on ? byte | 1 << (bit % 8) : byte & ~(1 << (bit % 8)));
}

}  // namespace

// A map that must grow: an inline map becomes a reference map of the same length (its row cannot
// grow), and a reference map gains the bitmap page it lacks. New bitmap pages are appended and
// written before the row that names them; on the free-page map, their pages past the end of the
// file are marked free, as that map counts them.
Status Database::SetPageBit(uint32_t pointer, uint32_t number, bool on, bool grow) {
  std::string page;
  size_t start = 0, end = 0;
  Status s = ReadMapRow(pointer, &page, &start, &end);
  if (!s.ok()) return s;
  std::string map = page.substr(start, end - start);
  if (map.empty()) return Status::Corruption(PagePrefix(pointer >> 8) + "empty usage map");
  const bool global = pointer == kGlobalMapPointer;
  if (map[0] == 0) {
    if (SetInlineBit(map, number, on)) {
      page.replace(start, map.size(), map);
      return file_.Write(pointer >> 8, page);
    }
    if (!grow) return Status::Ok();
    // Every page the inline map marks, moved to bitmap pages.
    std::vector<uint32_t> marked;
    UsageMapView view;
    s = view.Open(SpanOf(map), UINT32_MAX, nullptr);
    for (uint32_t p = 0; s.ok() && view.Next(p, &p); ++p) marked.push_back(p);
    if (!s.ok()) return s;
    std::string ref(map.size(), '\0');
    ref[0] = 0x01;
    std::vector<std::pair<uint32_t, std::string>> bitmaps;  // by group
    auto groupPage = [&](uint32_t p) -> std::string* {
      const uint32_t group = p / kPagesPerMapPage;
      for (auto& [g, bits] : bitmaps) {
        if (g == group) return &bits;
      }
      if (1 + 4 * (group + 1) > ref.size()) return nullptr;
      bitmaps.emplace_back(group, NewBitmapPage());
      return &bitmaps.back().second;
    };
    for (uint32_t p : marked) {
      if (groupPage(p) == nullptr) return Status::NotSupported("usage map is full");
    }
    if (groupPage(number) == nullptr) return Status::NotSupported("usage map is full");
    // The bitmap pages go at the end of the file; the free-page map counts every page from the
    // new end on as free, and pages the inline map did not reach as in use.
    const uint32_t first = file_.PageCount();
    const uint32_t newEnd = first + static_cast<uint32_t>(bitmaps.size());
    for (auto& [group, bits] : bitmaps) {
      for (uint32_t bit = 0; global && bit < kPagesPerMapPage; ++bit) {
        const uint64_t p = static_cast<uint64_t>(group) * kPagesPerMapPage + bit;
        if (p >= newEnd ||
            (view.Reaches(static_cast<uint32_t>(p)) && view.Marked(static_cast<uint32_t>(p)))) {
          SetBit(bits, bit, true);
        }
      }
      if (!global) {
        for (uint32_t p : marked) {
          if (p / kPagesPerMapPage == group) SetBit(bits, p % kPagesPerMapPage, true);
        }
      }
    }
    for (size_t i = 0; i < bitmaps.size(); ++i) {
      auto& [group, bits] = bitmaps[i];
      if (number / kPagesPerMapPage == group) SetBit(bits, number % kPagesPerMapPage, on);
      Put32(ref, 1 + 4 * group, first + static_cast<uint32_t>(i));
      s = file_.Write(first + static_cast<uint32_t>(i), bits);
      if (!s.ok()) return s;
    }
    page.replace(start, ref.size(), ref);
    s = file_.Write(pointer >> 8, page);
    for (uint32_t i = 0; s.ok() && !global && i < bitmaps.size(); ++i) {
      s = SetPageBit(kGlobalMapPointer, first + i, false);
    }
    return s;
  }
  if (map[0] != 1) return Status::Corruption(PagePrefix(pointer >> 8) + "unknown usage map type");
  const uint32_t group = number / kPagesPerMapPage;
  uint32_t mapPage = 0;
  if (1 + 4 * (group + 1) > map.size()) {
    return grow ? Status::NotSupported("usage map is full") : Status::Ok();
  }
  SpanOf(map).U32(1 + 4 * group, &mapPage);
  std::string bits;
  if (mapPage == 0) {
    if (!grow) return Status::Ok();
    bits = NewBitmapPage();
    mapPage = file_.PageCount();
    for (uint32_t bit = 0; global && bit < kPagesPerMapPage; ++bit) {
      if (static_cast<uint64_t>(group) * kPagesPerMapPage + bit > mapPage) SetBit(bits, bit, true);
    }
    SetBit(bits, number % kPagesPerMapPage, on);
    s = file_.Write(mapPage, bits);
    if (!s.ok()) return s;
    Put32(map, 1 + 4 * group, mapPage);
    page.replace(start, map.size(), map);
    s = file_.Write(pointer >> 8, page);
    return s.ok() && !global ? SetPageBit(kGlobalMapPointer, mapPage, false) : s;
  }
  s = file_.Read(mapPage, &bits);
  if (!s.ok()) return s;
  if (bits[0] != 0x05) return Status::Corruption(PagePrefix(mapPage) + "not a bitmap page");
  SetBit(bits, number % kPagesPerMapPage, on);
  return file_.Write(mapPage, bits);
}

Status Database::AllocatePages(size_t count, uint32_t above, std::vector<uint32_t>* numbers) {
  numbers->clear();
  UsageMapView map;
  Status s = ViewMap(kGlobalMapPointer, &map);
  if (!s.ok()) return s;
  const uint32_t end = file_.PageCount();
  // Page 0 and the catalog's first pages are never free; a free page is one the map marks.
  for (uint32_t page = above + 1; numbers->size() < count && map.Next(page, &page) && page < end;
       ++page) {
    if (page > kSystemTablesPage) numbers->push_back(page);
  }
  for (uint32_t page = end; numbers->size() < count; ++page) numbers->push_back(page);
  return Status::Ok();
}

// New content is written before the page leaves the free-page map: a writer stopped between the
// two leaves a free page with content nobody reads.
Status Database::PlacePage(uint32_t number, const std::string& content) {
  Status s = file_.Write(number, content);
  return s.ok() ? SetPageBit(kGlobalMapPointer, number, false) : s;
}

// The page is cleared before it is marked free, so a free page never holds rows.
Status Database::ReleasePage(uint32_t number) {
  Status s = file_.Write(number, std::string(kPageSize, '\0'));
  return s.ok() ? SetPageBit(kGlobalMapPointer, number, true, true) : s;
}

}  // namespace qunbot::jet
