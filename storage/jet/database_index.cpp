// Reading index pages: the entries of an index in order. Part of Database.
#include <algorithm>
#include <set>

#include "storage/jet/data_page.h"
#include "storage/jet/database.h"
#include "storage/jet/index_key.h"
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

namespace qunbot::jet {
namespace {

std::string BigEndianBytes(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16 & 0xFF),
          static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v & 0xFF)};
}

// One page on the way from the root to a leaf: its entries and the one followed down.
struct PathStep {
  uint32_t page = 0;
  std::string bytes;
  std::vector<std::string> entries;
  size_t chosen = 0;
};

}  // namespace

Status Database::ReadThrough(const PageOverlay& overlay, uint32_t number, std::string* page) {
  auto it = overlay.find(number);
  if (it != overlay.end()) {
    *page = it->second;
    return Status::Ok();
  }
  return file_.Read(number, page);
}

// Index maintenance: docs/jet4-format.md, "Index maintenance".
Status Database::PlanIndexChange(const TableDef& table, size_t index, const std::string& entry,
                                 bool add, PageOverlay* overlay) {
  std::vector<PathStep> path;
  uint32_t number = table.realIndexes[index].firstPage;
  for (int depth = 0;; ++depth) {
    if (depth > 16) return Status::Corruption(PagePrefix(number) + "index too deep");
    PathStep step;
    step.page = number;
    Status s = ReadThrough(*overlay, number, &step.bytes);
    if (!s.ok()) return s;
    uint32_t owner = 0;
    SpanOf(step.bytes).U32(4, &owner);
    if (owner != table.page) return Status::Corruption(PagePrefix(number) + "index page of another table");
    s = ReadIndexEntries(step.bytes, &step.entries);
    if (!s.ok()) return Status::Corruption(PagePrefix(number) + s.message());
    const bool leaf = step.bytes[0] == 0x04;
    if (leaf) {
      auto at = std::lower_bound(step.entries.begin(), step.entries.end(), entry);
      if (add) {
        step.entries.insert(at, entry);
      } else {
        if (at == step.entries.end() || *at != entry) {
          return Status::Corruption("index " + std::to_string(index) + " lacks the entry of a row");
        }
        step.entries.erase(at);
        if (step.entries.empty() && depth > 0) {  // an empty root is an empty index
          return Status::NotSupported("deleting would empty an index page; the engine does not merge index pages");
        }
      }
      path.push_back(std::move(step));
      break;
    }
    // An intermediate entry is its child's last entry followed by the child's page: follow the
    // first child whose last entry is not below the new one, or else the last child.
    if (step.entries.empty()) return Status::Corruption(PagePrefix(number) + "empty index node");
    size_t i = 0;
    while (i + 1 < step.entries.size() &&
           step.entries[i].compare(0, step.entries[i].size() - 4, entry) < 0) {
      ++i;
    }
    if (step.entries[i].size() < 8) return Status::Corruption(PagePrefix(number) + "short index node entry");
    step.chosen = i;
    const std::string& e = step.entries[i];
    number = static_cast<uint32_t>(static_cast<uint8_t>(e[e.size() - 4])) << 24 |
             static_cast<uint32_t>(static_cast<uint8_t>(e[e.size() - 3])) << 16 |
             static_cast<uint32_t>(static_cast<uint8_t>(e[e.size() - 2])) << 8 |
             static_cast<uint8_t>(e[e.size() - 1]);
    path.push_back(std::move(step));
  }
  // From the leaf up: each parent's entry for the child carries the child's last entry.
  for (size_t level = path.size(); level-- > 0;) {
    PathStep& step = path[level];
    if (level + 1 < path.size()) {
      const PathStep& child = path[level + 1];
      const std::string& last = child.entries.back();
      const bool childIsLeaf = child.bytes[0] == 0x04;
      std::string key = childIsLeaf ? last : last.substr(0, last.size() - 4);
      step.entries[step.chosen] = key + BigEndianBytes(child.page);
    }
    std::string rebuilt;
    if (!RebuildIndexPage(step.bytes, step.entries, &rebuilt)) {
      return Status::NotSupported("an index page is full; the engine does not split index pages");
    }
    (*overlay)[step.page] = std::move(rebuilt);
  }
  return Status::Ok();
}

}  // namespace qunbot::jet

namespace qunbot::jet {

Status Database::PlanRowIndexes(const TableDef& table, const Row& row, const RowId& id, bool add,
                                PageOverlay* overlay) {
  if (table.realIndexes.size() != table.realIndexCount) {
    return Status::NotSupported("the table's index definitions cannot be read whole");
  }
  for (size_t i = 0; i < table.realIndexes.size(); ++i) {
    const RealIndex& index = table.realIndexes[i];
    Status s = CanMakeKeys(table, index);
    if (!s.ok()) return s;
    bool allNull = true, anyNull = false;
    for (const RealIndex::KeyColumn& k : index.columns) {
      for (size_t c = 0; c < table.columns.size(); ++c) {
        if (table.columns[c].number != k.number || table.columns[c].type == kBool) continue;
        bool null = c >= row.size() || row[c].IsNull();
        allNull = allNull && null;
        anyNull = anyNull || null;
      }
    }
    if ((index.flags & kIndexIgnoreNulls) && allNull) continue;  // such rows have no entry
    if (add && (index.flags & kIndexRequired) && anyNull) {
      return Status::InvalidArgument("index " + std::to_string(i) + " requires a value in each of its columns");
    }
    std::string key;
    s = IndexKey(table, index, row, &key);
    if (!s.ok()) return s;
    if (add && (index.flags & kIndexUnique)) {
      std::vector<IndexEntry> entries;
      s = IndexEntries(table, i, &entries);
      if (!s.ok()) return s;
      for (const IndexEntry& e : entries) {
        if (e.key == key) {
          return Status::InvalidArgument("a row with the same value is already in unique index " +
                                         std::to_string(i));
        }
      }
    }
    s = PlanIndexChange(table, i, key + EntryRowPointer(id.page, static_cast<uint8_t>(id.slot)),
                        add, overlay);
    if (!s.ok()) return s;
  }
  return Status::Ok();
}

}  // namespace qunbot::jet
