// The check of a whole file (`jetdb check`): rows, counts, indexes and page maps. Part of
// Database. What is checked: docs/jet4-format.md, "Checking a file".
#include <algorithm>
#include <map>
#include <set>

#include "storage/jet/data_page.h"
#include "storage/jet/database.h"
#include "storage/jet/index_key.h"
#include "storage/jet/index_page.h"
#include "storage/jet/row_cursor.h"
#include "storage/jet/text_codec.h"
#include "storage/jet/usage_map.h"

namespace qunbot::jet {
namespace {

// Each table reports at most this many faults; the rest are only counted. For example, 23 faults
// give 20 lines and then one line "3 more faults", written when the TableFaults is destroyed.
constexpr size_t kFaultsPerTable = 20;

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  // Each byte gives two lowercase digits, high nibble first, so the byte 0x3A becomes "3a".
  for (unsigned char c : bytes) out += {kDigits[c >> 4], kDigits[c & 15]};
  return out;
}

std::string RowText(const RowId& id) {
  return "row at page " + std::to_string(id.page) + " slot " + std::to_string(id.slot);
}

// The faults of one table, each line starting with the table's name; past a few of them only
// counted.
class TableFaults {
 public:
  TableFaults(std::vector<std::string>* out, std::string where)
      : out_(out), where_(std::move(where)) {}
  // The remainder line is written here, so it lands after every fault this table added, provided
  // the object dies before the next table's begins.
  ~TableFaults() {
    if (count_ > kFaultsPerTable) {
      out_->push_back(where_ + ": " + std::to_string(count_ - kFaultsPerTable) + " more faults");
    }
  }
  void Add(const std::string& what) {
    if (++count_ <= kFaultsPerTable) out_->push_back(where_ + ": " + what);
  }

 private:
  std::vector<std::string>* out_;
  std::string where_;
  size_t count_ = 0;
};

// The pages that something in the file uses, to find a page used twice or used and free.
class PageUse {
 public:
  explicit PageUse(std::vector<std::string>* faults) : faults_(faults) {}
  void Use(uint32_t page, const std::string& what) {
    // The first user of a page is the one kept. The same user claiming the page again is not a
    // fault; only a different `what` is.
    auto [it, fresh] = users_.emplace(page, what);
    if (!fresh && it->second != what) {
      faults_->push_back(PagePrefix(page) + "used by " + it->second + " and by " + what);
    }
  }
  const std::map<uint32_t, std::string>& users() const { return users_; }

 private:
  std::vector<std::string>* faults_;
  std::map<uint32_t, std::string> users_;
};

// One index's tree: its pages, its entries in leaf order, and the faults of its shape.
struct TreeWalk {
  PageFile* file = nullptr;
  uint32_t tdef = 0;
  TableFaults* faults = nullptr;
  std::string name;
  std::set<uint32_t> pages;
  std::vector<std::string> entries;                 // leaf entries, key + row pointer
  std::vector<std::pair<uint32_t, size_t>> leaves;  // page, depth

  // Walks the tree under `number`; returns the subtree's last entry (key and row pointer).
  std::string Walk(uint32_t number, size_t depth, IndexPage* out) {
    IndexPage page;
    ByteSpan bytes;
    // The depth cap stops runaway recursion, and the set catches a page reached twice, whether
    // through a cycle or through two parents. Both cases give the same message, and the subtree is
    // not walked again.
    if (depth > 16 || !pages.insert(number).second) {
      faults->Add(name + ": page " + std::to_string(number) + " is met twice in its tree");
      return {};
    }
    Status s = file->Page(number, &bytes);
    if (s.ok()) s = ParseIndexPage(bytes, &page);
    // A page read or parse failure, or a page whose tdef names another table, ends this subtree.
    // An empty string is returned, and the parent's key check then reports a mismatch too.
    if (!s.ok() || page.tdef != tdef) {
      faults->Add(name + ": page " + std::to_string(number) + " is no index page of the table" +
                  (s.ok() ? "" : " (" + s.message() + ")"));
      return {};
    }
    if (out != nullptr) *out = page;
    if (page.leaf) {
      leaves.emplace_back(number, depth);
      if (page.entries.empty() && depth > 0)
        faults->Add(name + ": leaf " + std::to_string(number) + " is empty");
      entries.insert(entries.end(), page.entries.begin(), page.entries.end());
      // The parent compares its own entry against this last entry, so an empty leaf yields an
      // empty string.
      return page.entries.empty() ? std::string() : page.entries.back();
    }
    std::vector<uint32_t> children;
    for (const std::string& e : page.entries) children.push_back(EntryChildPage(e));
    // Children are visited in entry order, and the tail page, if any, comes last.
    if (page.tail != 0) children.push_back(page.tail);
    // A branch page needs entries. Without a tail it must hold exactly one entry.
    if (page.entries.empty() || (page.tail == 0 && page.entries.size() != 1)) {
      faults->Add(name + ": page " + std::to_string(number) + " has " +
                  std::to_string(page.entries.size()) + " entries and " + (page.tail ? "a" : "no") +
                  " tail");
    }
    std::string last;
    for (size_t i = 0; i < children.size(); ++i) {
      IndexPage child;
      last = Walk(children[i], depth + 1, &child);
      if (page.level != child.level + 1) {
        faults->Add(name + ": page " + std::to_string(number) +
                    " is not one level above its child " + std::to_string(children[i]));
      }
      // The parent entry minus its trailing 4-byte child pointer must equal the child's whole last
      // entry.
      if (i < page.entries.size() &&
          page.entries[i].compare(0, page.entries[i].size() - 4, last) != 0) {
        faults->Add(name + ": entry " + std::to_string(i) + " of page " + std::to_string(number) +
                    " is not its child's last entry");
      }
      // Branch children must chain prev/next only among siblings under this parent, with 0 at both
      // ends. Leaves are checked across the whole tree in CheckLeaves instead.
      if (!child.leaf && (child.prev != (i == 0 ? 0 : children[i - 1]) ||
                          child.next != (i + 1 == children.size() ? 0 : children[i + 1]))) {
        faults->Add(name + ": page " + std::to_string(children[i]) +
                    " is not linked to its neighbours");
      }
    }
    return last;
  }

  void CheckLeaves() {
    for (size_t k = 0; k < leaves.size(); ++k) {
      IndexPage leaf;
      ByteSpan bytes;
      // Leaves that cannot be reread are skipped silently here, because Walk has already reported
      // them.
      if (!file->Page(leaves[k].first, &bytes).ok() || !ParseIndexPage(bytes, &leaf).ok()) continue;
      // All leaves must sit at the depth of the first leaf met.
      if (leaves[k].second != leaves.front().second) {
        faults->Add(name + ": leaf " + std::to_string(leaves[k].first) +
                    " stands at another depth");
      }
      // The leaves' prev/next links must follow the order in which Walk found them, with 0 at the
      // first and last leaf.
      if (leaf.prev != (k == 0 ? 0 : leaves[k - 1].first) ||
          leaf.next != (k + 1 == leaves.size() ? 0 : leaves[k + 1].first)) {
        faults->Add(name + ": leaf " + std::to_string(leaves[k].first) +
                    " is not linked to its neighbours");
      }
    }
  }
};

// Whether the row `id` is there with every key column of `index` null.
bool NullKey(const TableDef& t, const RealIndex& index, const std::map<RowId, Row>& rows,
             const RowId& id) {
  // An id with no decoded row counts as not null, so duplicates involving it are still reported.
  auto row = rows.find(id);
  return row != rows.end() && KeyColumnsNull(t, index, row->second);
}

RowId RowOf(const std::string& entry) {
  const uint32_t pointer = EntryChildPage(entry);
  // The low byte is the slot and the rest is the page: a pointer 0x00012305 gives page 0x123
  // (291), slot 5.
  return {pointer >> 8, static_cast<uint16_t>(pointer & 0xFF)};
}

}  // namespace

// Every problem becomes a line in `faults`, and even an unreadable catalog or free-page map ends
// with Ok, so the returned status does not tell a sound file from a damaged one; only the list
// does.
Status Database::Check(std::vector<std::string>* faults) {
  faults->clear();
  std::vector<CatalogEntry> catalog;
  Status s = Catalog(&catalog);
  if (!s.ok()) {
    faults->push_back("catalog: " + s.ToString());
    return Status::Ok();
  }
  PageUse use(faults);
  use.Use(0, "the database header");
  // A map pointer packs the page of the map's row above its low 8-bit row number. The row's page
  // and any bitmap pages are claimed, and a map that cannot be read is a fault of the table.
  auto useMap = [&](uint32_t pointer, TableFaults& tf, const std::string& what) {
    if (pointer == 0) return;
    use.Use(pointer >> 8, "the page maps");
    UsageMapView map;
    Status m = ViewMap(pointer, &map);
    std::vector<uint32_t> pages;
    if (m.ok()) m = MapPages(pointer, &pages);
    if (!m.ok()) {
      tf.Add(what + ": " + m.message());
      return;
    }
    for (uint32_t bitmap : map.BitmapPages()) use.Use(bitmap, "the page maps");
  };
  {
    // The free-page map marks pages past the end of the file (free), so it is not decoded as a
    // page map of things in use is.
    use.Use(kGlobalMapPointer >> 8, "the page maps");
    UsageMapView map;
    if (ViewMap(kGlobalMapPointer, &map).ok()) {
      for (uint32_t bitmap : map.BitmapPages()) use.Use(bitmap, "the page maps");
    }
  }
  for (const CatalogEntry& e : catalog) {
    // Only catalog entries of type 1 with a definition page are checked as tables.
    if (e.type != 1 || e.TdefPage() == 0) continue;
    TableFaults tf(faults, "table \"" + Utf16ToUtf8(e.name) + "\"");
    TableDef t;
    std::string first;
    s = ReadTableDef(e.TdefPage(), &t, &first);
    if (!s.ok()) {
      tf.Add("definition: " + s.message());
      continue;
    }
    // The definition's pages.
    for (uint32_t p = t.page, n = 0; p != 0 && n < kMaxChainPages; ++n) {
      use.Use(p, "the definition of \"" + Utf16ToUtf8(e.name) + "\"");
      ByteSpan page;
      if (!file_.Page(p, &page).ok() || !page.U32(4, &p)) break;
    }
    useMap(t.usedPagesPtr, tf, "its page map");
    useMap(t.freePagesPtr, tf, "its free-space map");
    for (const LongValueMaps& l : t.longValueMaps) {
      useMap(l.usedPagesPtr, tf, "a long-value column's page map");
      useMap(l.freePagesPtr, tf, "a long-value column's free-space map");
      std::vector<uint32_t> pages;
      if (l.usedPagesPtr == 0 || !MapPages(l.usedPagesPtr, &pages).ok()) continue;
      for (uint32_t p : pages) {
        ByteSpan page;
        // Only long-value data pages that still hold live rows are claimed, so mapped pages that
        // are empty or foreign are not counted as used.
        if (file_.Page(p, &page).ok() && IsDataPageOf(page, kLongValuePage) && LiveRows(page) > 0) {
          use.Use(p, "the long values of \"" + Utf16ToUtf8(e.name) + "\"");
        }
      }
    }
    // The data pages: every slot's bounds, and the rows they hold.
    std::vector<uint32_t> owned;
    if (t.usedPagesPtr != 0 && MapPages(t.usedPagesPtr, &owned).ok()) {
      for (uint32_t p : owned) {
        ByteSpan page;
        // Mapped pages that are not this table's data pages are skipped without a fault.
        if (!file_.Page(p, &page).ok() || !IsDataPageOf(page, t.page)) continue;
        use.Use(p, "the rows of \"" + Utf16ToUtf8(e.name) + "\"");
        uint16_t slots = 0;
        page.U16(kDataRowCount, &slots);
        // The slot table must fit in the page: each slot takes 2 bytes after kDataOffsets.
        if (kDataOffsets + 2 * static_cast<size_t>(slots) > kPageSize) {
          tf.Add("page " + std::to_string(p) + " claims " + std::to_string(slots) + " slots");
          continue;
        }
        for (uint16_t slot = 0; slot < slots; ++slot) {
          size_t start = 0, end = 0;
          uint16_t flags = 0, raw = 0;
          page.U16(kDataOffsets + 2 * slot, &raw);
          // Slots whose offset has every kRowGone bit set are deleted rows and have no bounds to
          // check.
          if ((raw & kRowGone) != kRowGone && !RowBounds(page, slot, &start, &end, &flags)) {
            tf.Add(RowText({p, slot}) + " lies outside its page");
          }
        }
      }
    }
    // The decoded rows are kept by id so that later checks can look up a row's null keys and
    // whether an entry points at a live row.
    std::map<RowId, Row> rows;
    std::vector<std::vector<std::string>> keys(t.realIndexes.size());
    std::vector<std::string> unkeyable(t.realIndexes.size());
    for (size_t i = 0; i < t.realIndexes.size(); ++i) {
      Status can = CanMakeKeys(t, t.realIndexes[i]);
      if (!can.ok()) unkeyable[i] = can.message();
    }
    RowCursor cursor(*this, t);
    Row row;
    while (cursor.Next()) {
      s = DecodeRow(t, cursor.row(), &row);
      if (!s.ok()) {
        tf.Add(RowText(cursor.id()) + ": " + s.message());
        continue;
      }
      for (size_t i = 0; i < t.realIndexes.size(); ++i) {
        const RealIndex& index = t.realIndexes[i];
        // Indexes that ignore nulls hold no entry for such rows, so none is expected.
        if ((index.flags & kIndexIgnoreNulls) && KeyColumnsNull(t, index, row)) continue;
        std::string key;
        if (unkeyable[i].empty() && IndexKey(t, index, row, &key).ok()) {
          keys[i].push_back(
              key + EntryRowPointer(cursor.id().page, static_cast<uint8_t>(cursor.id().slot)));
        } else {
          keys[i].push_back(
              EntryRowPointer(cursor.id().page, static_cast<uint8_t>(cursor.id().slot)));
        }
      }
      rows.emplace(cursor.id(), row);
    }
    if (!cursor.status().ok()) tf.Add(cursor.status().message());
    if (rows.size() != t.rowCount) {
      tf.Add("its stored row count is " + std::to_string(t.rowCount) + ", its live rows " +
             std::to_string(rows.size()));
    }
    // With an incomplete index list, the index checks below are skipped for this table; `continue`
    // moves on to the next table.
    if (t.realIndexes.size() != t.realIndexCount) {
      tf.Add("its index definitions cannot be read whole");
      continue;
    }
    for (size_t i = 0; i < t.realIndexes.size(); ++i) {
      const RealIndex& index = t.realIndexes[i];
      TreeWalk walk;
      walk.file = &file_;
      walk.tdef = t.page;
      walk.faults = &tf;
      walk.name = "index " + std::to_string(i);
      for (const LogicalIndex& l : t.logicalIndexes) {
        // A logical index that uses this real index gives it its name; if several match, the last
        // one wins.
        if (l.realIndex == i) walk.name = "index \"" + Utf16ToUtf8(l.name) + "\"";
      }
      walk.Walk(index.firstPage, 0, nullptr);
      walk.CheckLeaves();
      for (uint32_t p : walk.pages)
        use.Use(p, "the " + walk.name + " of \"" + Utf16ToUtf8(e.name) + "\"");
      std::vector<uint32_t> mapped;
      if (index.usedPagesPtr != 0) {
        useMap(index.usedPagesPtr, tf, walk.name + "'s page map");
        if (MapPages(index.usedPagesPtr, &mapped).ok() &&
            std::set<uint32_t>(mapped.begin(), mapped.end()) != walk.pages) {
          tf.Add(walk.name + ": its page map does not list exactly the pages of its tree");
        }
      }
      for (size_t k = 1; k < walk.entries.size(); ++k) {
        const std::string& a = walk.entries[k - 1];
        const std::string& b = walk.entries[k];
        // Whole entries are compared, trailing pointer included, so even equal keys must differ by
        // row pointer and rise.
        if (!(a < b)) tf.Add(walk.name + ": entries out of order at " + RowText(RowOf(b)));
        // A unique index holds each key once, rows whose key columns are all null aside.
        if ((index.flags & kIndexUnique) && a.size() == b.size() &&
            a.compare(0, a.size() - 4, b, 0, b.size() - 4) == 0 &&
            !NullKey(t, index, rows, RowOf(a)) && !NullKey(t, index, rows, RowOf(b))) {
          tf.Add(walk.name + ": is unique but holds a key twice (" + RowText(RowOf(a)) + ", " +
                 RowText(RowOf(b)) + ")");
        }
      }
      // The entries against the rows: the keys the rows make, or (for an index the engine cannot
      // key) just the rows they point at.
      std::vector<std::string> actual = walk.entries;
      if (!unkeyable[i].empty()) {
        for (std::string& a : actual) a = a.substr(a.size() - 4);
      }
      // set_difference needs both sides sorted.
      std::sort(actual.begin(), actual.end());
      std::sort(keys[i].begin(), keys[i].end());
      std::vector<std::string> missing, extra;
      std::set_difference(keys[i].begin(), keys[i].end(), actual.begin(), actual.end(),
                          std::back_inserter(missing));
      std::set_difference(actual.begin(), actual.end(), keys[i].begin(), keys[i].end(),
                          std::back_inserter(extra));
      std::set<RowId> extraRows;
      for (const std::string& x : extra) {
        const RowId id = RowOf(x);
        extraRows.insert(id);
        // An extra entry that points at a live row carries a key other than the one that row
        // makes; any other extra entry points at no live row.
        tf.Add(walk.name + ": " +
               (rows.count(id) ? "the entry of the " + RowText(id) + " has key " +
                                     Hex(x.substr(0, x.size() - 4)) + ", not the row's"
                               : "an entry points at no live row (" + RowText(id) + ")"));
      }
      for (const std::string& m : missing) {
        // A row whose entry was already reported as carrying a wrong key is not reported again as
        // missing.
        if (!extraRows.count(RowOf(m)))
          tf.Add(walk.name + ": the " + RowText(RowOf(m)) + " has no entry");
      }
    }
  }
  // A page in use must not be free: a writer would take it for new content.
  UsageMapView freePages;
  // The free-page map is read once more here, now to test marks rather than to claim pages.
  s = ViewMap(kGlobalMapPointer, &freePages);
  if (!s.ok()) {
    faults->push_back("free-page map: " + s.message());
    return Status::Ok();
  }
  // Only pages some structure claimed are tested; pages no structure claimed are not checked
  // against the map.
  for (const auto& [page, user] : use.users()) {
    if (freePages.Marked(page))
      faults->push_back(PagePrefix(page) + "holds " + user +
                        " but the free-page map marks it free");
  }
  return Status::Ok();
}

}  // namespace qunbot::jet
