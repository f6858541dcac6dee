// Indexes: reading an index in order, and keeping indexes right as rows come and go. Part of
// Database.
#include <algorithm>
#include <set>

#include "storage/jet/data_page.h"
#include "storage/jet/database.h"
#include "storage/jet/index_build.h"
#include "storage/jet/index_key.h"
#include "storage/jet/index_page.h"
#include "storage/jet/index_tree.h"
#include "storage/jet/text_codec.h"

namespace qunbot::jet {

// Index pages: docs/jet4-format.md, "Index pages".
Status Database::IndexEntries(const TableDef& table, size_t index,
                              std::vector<IndexEntry>* entries) {
  entries->clear();
  if (index >= table.realIndexes.size()) return Status::InvalidArgument("no such index");
  IndexPage page;
  std::set<uint32_t> seen;
  // Reads page `number` into `page`, refusing a page met before.
  auto read = [&](uint32_t number) {
    if (!seen.insert(number).second) return Status::Corruption(PagePrefix(number) + "index loops");
    ByteSpan bytes;
    Status s = file_.Page(number, &bytes);
    if (!s.ok()) return s;
    s = ParseIndexPage(bytes, &page);
    return s.ok() ? s : Status::Corruption(PagePrefix(number) + s.message());
  };
  uint32_t number = table.realIndexes[index].firstPage;
  // Down the leftmost path: an intermediate entry ends with its child page.
  for (;;) {
    Status s = read(number);
    if (!s.ok()) return s;
    if (page.tdef != table.page)
      return Status::Corruption(PagePrefix(number) + "index page of another table");
    if (page.leaf) break;
    if (page.entries.empty()) return Status::Corruption(PagePrefix(number) + "empty index node");
    number = EntryChildPage(page.entries.front());
  }
  // Along the leaf level.
  for (;;) {
    for (const std::string& e : page.entries) {
      uint32_t pointer = EntryChildPage(e);  // the row pointer, big-endian like a child page
      entries->push_back(
          {e.substr(0, e.size() - 4), RowId{pointer >> 8, static_cast<uint16_t>(pointer & 0xFF)}});
    }
    if (page.next == 0) return Status::Ok();
    number = page.next;
    Status s = read(number);
    if (!s.ok()) return s;
    if (!page.leaf) return Status::Corruption(PagePrefix(number) + "leaf links to a non-leaf");
  }
}

namespace {

// "index \"PrimaryKey\"": physical index `i` by the name of a logical index on it (the primary
// key's first, a relationship's last), for messages.
std::string IndexName(const TableDef& table, size_t i) {
  const LogicalIndex* best = nullptr;
  auto rank = [](const LogicalIndex& l) { return l.type == 1 ? 0 : l.type == 2 ? 2 : 1; };
  for (const LogicalIndex& l : table.logicalIndexes) {
    if (l.realIndex == i && (best == nullptr || rank(l) < rank(*best))) best = &l;
  }
  return best ? "index \"" + Utf16ToUtf8(best->name) + "\"" : "index " + std::to_string(i);
}

}  // namespace

// Index maintenance: docs/jet4-format.md, "Index maintenance".
Status Database::PlanRowIndexes(const TableDef& table, const Row& row, const RowId& id, bool add,
                                IndexTrees* trees) {
  if (table.realIndexes.size() != table.realIndexCount) {
    return Status::NotSupported("the table's index definitions cannot be read whole");
  }
  trees->resize(table.realIndexes.size());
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
      return Status::InvalidArgument(IndexName(table, i) +
                                     " requires a value in each of its columns");
    }
    std::string key;
    s = IndexKey(table, index, row, &key);
    if (!s.ok()) return s;
    std::unique_ptr<IndexTree>& tree = (*trees)[i];
    if (!tree) {
      tree = std::make_unique<IndexTree>(
          table.page, index.firstPage,
          [this](uint32_t n, ByteSpan* page) { return file_.Page(n, page); });
    }
    // A unique index holds each key once; rows whose key columns are all null do not collide.
    if (add && (index.flags & kIndexUnique) && !allNull) {
      bool found = false;
      s = tree->HasKey(key, &found);
      if (!s.ok()) return s;
      if (found) {
        return Status::InvalidArgument("a row with the same value is already in unique " +
                                       IndexName(table, i));
      }
    }
    const std::string pointer = EntryRowPointer(id.page, static_cast<uint8_t>(id.slot));
    s = add ? tree->Add(key + pointer) : tree->Remove(key + pointer);
    // An entry whose key is not the one the row makes (another Jet wrote it) is found by its row;
    // a row whose entry a killed writer never made has none, and the index is already as the
    // delete leaves it.
    if (!add && s.code() == Status::Code::kNotFound) s = tree->RemoveRow(pointer);
    if (!s.ok() && !(s.code() == Status::Code::kNotFound && !add)) return s;
  }
  return Status::Ok();
}

// Kill safety: a new page is unreachable until a changed page names it, and a parent is written
// before the pages under it, so a kill between two writes leaves a tree that every walk reads,
// at worst without the new entry or still with a removed one; a page left out is only lost space.
Status Database::WriteIndexes(const TableDef& table, const IndexTrees& trees) {
  // Every index's new pages are handed out at once (free pages first), so that each step below
  // covers all indexes.
  size_t count = 0;
  for (const auto& tree : trees) count += tree ? tree->NewPages() : 0;
  std::vector<uint32_t> numbers;
  Status s = AllocatePages(count, 0, &numbers);
  std::vector<IndexTree::Writes> writes(trees.size());
  for (size_t i = 0, next = 0; s.ok() && i < trees.size(); ++i) {
    if (!trees[i]) continue;
    const size_t n = trees[i]->NewPages();
    s = trees[i]->Finish({numbers.begin() + static_cast<std::ptrdiff_t>(next),
                          numbers.begin() + static_cast<std::ptrdiff_t>(next + n)},
                         &writes[i]);
    next += n;
  }
  // New pages, in page order (those past the end of the file must come in turn); then each
  // index's map takes them.
  std::vector<std::pair<uint32_t, const std::string*>> added;
  for (const IndexTree::Writes& w : writes) {
    for (const auto& [number, page] : w.added) added.emplace_back(number, &page);
  }
  std::sort(added.begin(), added.end());
  for (size_t k = 0; s.ok() && k < added.size(); ++k)
    s = PlacePage(added[k].first, *added[k].second);
  for (size_t i = 0; s.ok() && i < writes.size(); ++i) {
    const uint32_t owner = table.realIndexes[i].usedPagesPtr;
    for (size_t k = 0; s.ok() && owner != 0 && k < writes[i].added.size(); ++k) {
      s = SetPageBit(owner, writes[i].added[k].first, true, true);
    }
  }
  for (size_t i = 0; s.ok() && i < writes.size(); ++i) {
    for (size_t k = 0; s.ok() && k < writes[i].changed.size(); ++k) {
      s = file_.Write(writes[i].changed[k].first, writes[i].changed[k].second);
    }
  }
  for (size_t i = 0; s.ok() && i < writes.size(); ++i) {
    const uint32_t owner = table.realIndexes[i].usedPagesPtr;
    for (size_t k = 0; s.ok() && k < writes[i].freed.size(); ++k) {
      s = owner != 0 ? SetPageBit(owner, writes[i].freed[k], false) : Status::Ok();
      if (s.ok()) s = ReleasePage(writes[i].freed[k]);
    }
  }
  return s;
}

// A rebuilt tree goes in like a split: its pages first, then the root that names them, then the
// old pages are freed; a kill before the root leaves the old tree (and the count still off, so
// the next open rebuilds again).
Status Database::RebuildIndexes(const TableDef& table) {
  if (table.realIndexes.size() != table.realIndexCount) return Status::Ok();
  for (const RealIndex& index : table.realIndexes) {
    if (!CanMakeKeys(table, index).ok()) return Status::Ok();  // not the engine's to keep
  }
  std::vector<std::vector<std::string>> entries(table.realIndexes.size());
  Status keyed = Status::Ok();
  Status s = Scan(table, [&](const RowId& id, const Row& row) {
    for (size_t i = 0; i < table.realIndexes.size() && keyed.ok(); ++i) {
      const RealIndex& index = table.realIndexes[i];
      if ((index.flags & kIndexIgnoreNulls) && KeyColumnsNull(table, index, row)) continue;
      std::string key;
      keyed = IndexKey(table, index, row, &key);
      entries[i].push_back(key + EntryRowPointer(id.page, static_cast<uint8_t>(id.slot)));
    }
    return keyed.ok();
  });
  if (!s.ok() || !keyed.ok()) return s.ok() ? keyed : s;
  for (size_t i = 0; i < table.realIndexes.size(); ++i) {
    const RealIndex& index = table.realIndexes[i];
    std::sort(entries[i].begin(), entries[i].end());
    std::vector<uint32_t> old;  // the pages the index owned, its root aside
    if (index.usedPagesPtr != 0) {
      s = MapPages(index.usedPagesPtr, &old);
      if (!s.ok()) return s;
    }
    old.erase(std::remove(old.begin(), old.end(), index.firstPage), old.end());
    // Laid out once to count its pages, then again on the pages handed out for them.
    std::string root;
    std::vector<std::string> pages;
    s = BuildIndexTree(
        table.page, [](size_t n) { return static_cast<uint32_t>(n + 1); }, entries[i], &root,
        &pages);
    std::vector<uint32_t> numbers;
    if (s.ok()) s = AllocatePages(pages.size(), 0, &numbers);
    if (s.ok())
      s = BuildIndexTree(
          table.page, [&](size_t n) { return numbers[n]; }, entries[i], &root, &pages);
    for (size_t k = 0; s.ok() && k < pages.size(); ++k) s = PlacePage(numbers[k], pages[k]);
    for (size_t k = 0; s.ok() && index.usedPagesPtr != 0 && k < numbers.size(); ++k) {
      s = SetPageBit(index.usedPagesPtr, numbers[k], true, true);
    }
    if (s.ok()) s = file_.Write(index.firstPage, root);
    for (uint32_t number : old) {
      ByteSpan page;
      uint32_t owner = 0;
      if (!s.ok()) return s;
      if (!file_.Page(number, &page).ok() || (page.data[0] != 0x03 && page.data[0] != 0x04) ||
          !page.U32(4, &owner) || owner != table.page) {
        continue;  // a stale bit: not a page of this index to free
      }
      s = SetPageBit(index.usedPagesPtr, number, false);
      if (s.ok()) s = ReleasePage(number);
    }
    if (!s.ok()) return s;
  }
  return Status::Ok();
}

Status Database::FindByKey(const TableDef& table, size_t i, const Row& values,
                           std::vector<RowId>* rows) {
  rows->clear();
  if (i >= table.realIndexes.size()) return Status::InvalidArgument("no such index");
  std::string key;
  Status s = IndexKey(table, table.realIndexes[i], values, &key);
  if (!s.ok()) return s;
  IndexTree tree(table.page, table.realIndexes[i].firstPage,
                 [this](uint32_t n, ByteSpan* page) { return file_.Page(n, page); });
  std::vector<std::string> entries;
  s = tree.EntriesWithKey(key, &entries);
  for (const std::string& e : entries) {
    const uint32_t pointer = EntryChildPage(e);  // the row pointer, big-endian like a child page
    rows->push_back({pointer >> 8, static_cast<uint16_t>(pointer & 0xFF)});
  }
  return s;
}

// A Long key column is a flag byte (7F ascending) and the value big-endian with its sign bit
// flipped; descending, every byte inverted, so the largest value stands first.
Status Database::LargestInIndex(const TableDef& table, uint16_t column, bool* known,
                                int64_t* largest) {
  *known = false;
  for (const RealIndex& index : table.realIndexes) {
    if (index.columns.empty() || index.columns[0].number != column) continue;
    const bool ascending = index.columns[0].ascending;
    IndexTree tree(table.page, index.firstPage,
                   [this](uint32_t n, ByteSpan* page) { return file_.Page(n, page); });
    std::string entry;
    bool found = false;
    Status s = tree.EdgeEntry(ascending, &entry, &found);
    if (!s.ok()) return s;
    if (!found) {
      *known = true;  // an empty index: no value to pass
      *largest = INT64_MIN;
      return Status::Ok();
    }
    if (entry.size() < 9) return Status::Corruption("short index entry");
    uint8_t bytes[5];
    for (size_t i = 0; i < 5; ++i)
      bytes[i] = static_cast<uint8_t>(ascending ? entry[i] : ~entry[i]);
    if (bytes[0] != 0x7F) return Status::Ok();  // only nulls: let the table tell
    uint32_t v = static_cast<uint32_t>(bytes[1]) << 24 | static_cast<uint32_t>(bytes[2]) << 16 |
                 static_cast<uint32_t>(bytes[3]) << 8 | bytes[4];
    *largest = static_cast<int32_t>(v ^ 0x80000000u);
    *known = true;
    return Status::Ok();
  }
  return Status::Ok();
}

}  // namespace qunbot::jet
