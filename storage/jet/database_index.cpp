// Reading index pages: the entries of an index in order. Part of Database.
#include <set>

#include "storage/jet/data_page.h"
#include "storage/jet/database.h"
#include "storage/jet/index_page.h"

namespace qunbot::jet {
namespace {

constexpr size_t kIndexNextPage = 0x10;

uint32_t BigEndian32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 8 |
         static_cast<uint8_t>(b[at + 3]);
}

}  // namespace

// Index pages: docs/jet4-format.md, "Index pages".
Status Database::IndexEntries(const TableDef& table, size_t index,
                              std::vector<IndexEntry>* entries) {
  entries->clear();
  if (index >= table.realIndexes.size()) return Status::InvalidArgument("no such index");
  std::string page;
  std::vector<std::string> raw;
  std::set<uint32_t> seen;
  uint32_t number = table.realIndexes[index].firstPage;
  // Down the leftmost path: an intermediate entry ends with its child page.
  for (;;) {
    if (!seen.insert(number).second) return Status::Corruption(PagePrefix(number) + "index loops");
    Status s = file_.Read(number, &page);
    if (!s.ok()) return s;
    uint32_t owner = 0;
    SpanOf(page).U32(4, &owner);
    if (owner != table.page) return Status::Corruption(PagePrefix(number) + "index page of another table");
    s = ReadIndexEntries(page, &raw);
    if (!s.ok()) return Status::Corruption(PagePrefix(number) + s.message());
    if (page[0] == 0x04) break;
    if (raw.empty() || raw.front().size() < 8) return Status::Corruption(PagePrefix(number) + "empty index node");
    number = BigEndian32(raw.front(), raw.front().size() - 4);
  }
  // Along the leaf level.
  for (;;) {
    for (const std::string& e : raw) {
      if (e.size() < 4) return Status::Corruption(PagePrefix(number) + "short index entry");
      uint32_t pointer = BigEndian32(e, e.size() - 4);
      entries->push_back({e.substr(0, e.size() - 4),
                          RowId{pointer >> 8, static_cast<uint16_t>(pointer & 0xFF)}});
    }
    uint32_t next = 0;
    SpanOf(page).U32(kIndexNextPage, &next);
    if (next == 0) return Status::Ok();
    number = next;
    if (!seen.insert(number).second) return Status::Corruption(PagePrefix(number) + "index loops");
    Status s = file_.Read(number, &page);
    if (!s.ok()) return s;
    if (page[0] != 0x04) return Status::Corruption(PagePrefix(number) + "leaf links to a non-leaf");
    s = ReadIndexEntries(page, &raw);
    if (!s.ok()) return Status::Corruption(PagePrefix(number) + s.message());
  }
}

}  // namespace qunbot::jet
