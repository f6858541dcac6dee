#include "storage/jet/usage_map.h"

namespace qunbot::jet {
namespace {

void CollectBits(ByteSpan bits, uint64_t firstPage, uint32_t pageLimit,
                 std::vector<uint32_t>* pages) {
  for (size_t i = 0; i < bits.size; ++i) {
    uint8_t byte = bits.data[i];
    for (int bit = 0; byte != 0 && bit < 8; ++bit) {
      if (!(byte >> bit & 1)) continue;
      uint64_t page = firstPage + i * 8 + bit;
      if (page < pageLimit) pages->push_back(static_cast<uint32_t>(page));
    }
  }
}

}  // namespace

Status DecodeUsageMap(ByteSpan map, uint32_t pageLimit, const PageReader& read,
                      std::vector<uint32_t>* pages) {
  pages->clear();
  uint8_t type = 0;
  if (!map.U8(0, &type)) return Status::Corruption("empty usage map");
  if (type == 0) {
    uint32_t start = 0;
    if (!map.U32(1, &start)) return Status::Corruption("short inline usage map");
    CollectBits(map.Sub(5, map.size - 5), start, pageLimit, pages);
    return Status::Ok();
  }
  if (type != 1) return Status::Corruption("unknown usage map type " + std::to_string(type));
  std::string page;
  for (size_t i = 0; 1 + 4 * i + 4 <= map.size; ++i) {
    uint32_t mapPage = 0;
    map.U32(1 + 4 * i, &mapPage);
    if (mapPage == 0) continue;
    if (mapPage >= pageLimit || !read(mapPage, &page) || page[0] != 0x05) {
      return Status::Corruption("usage map names a bad map page " + std::to_string(mapPage));
    }
    ByteSpan p = SpanOf(page);
    CollectBits(p.Sub(4, p.size - 4), static_cast<uint64_t>(i) * kPagesPerMapPage, pageLimit,
                pages);
  }
  return Status::Ok();
}

bool MarkInlinePage(std::string& map, uint32_t page) {
  ByteSpan m = SpanOf(map);
  uint8_t type = 1;
  uint32_t start = 0;
  if (!m.U8(0, &type) || type != 0 || !m.U32(1, &start) || page < start) return false;
  uint64_t bit = page - start;
  if (5 + bit / 8 >= map.size()) return false;
  map[5 + bit / 8] = static_cast<char>(map[5 + bit / 8] | (1 << (bit % 8)));
  return true;
}

}  // namespace qunbot::jet
