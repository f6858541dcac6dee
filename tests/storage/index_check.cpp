/*
 * Test helpers that verify a Jet database's indexes against its rows. CheckIndexes opens a file
 * not for writing and scans every table, or only the system tables when asked. For each index it
 * walks the tree, checking shape, sibling links and the usage map. It then matches the engine's
 * index entries to live rows: one entry per row, ordered by key then row pointer, each key equal
 * to one recomputed by IndexKey. Counts, mismatches and indexes it cannot key go into an
 * IndexReport. SeekKey descends one tree and follows leaf links to collect the rows with an
 * exactly matching key.
 */
#include "tests/storage/index_check.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "storage/jet/data_page.h"
#include "storage/jet/database.h"
#include "storage/jet/index_key.h"
#include "storage/jet/index_page.h"
#include "storage/jet/text_codec.h"
#include "storage/jet/usage_map.h"

namespace qunbot::storage_test {
namespace {

using namespace jet;

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  // Two lowercase hex digits per byte, high nibble first, used in failure messages and entry
  // listings.
  for (unsigned char c : bytes) out += {kDigits[c >> 4], kDigits[c & 15]};
  return out;
}

bool IsSystemTable(const std::u16string& name) {
  return name == u"MSysObjects" || name == u"MSysACEs" || name == u"MSysQueries" ||
         name == u"MSysRelationships";
}

// The pages a usage map (named by a row pointer) marks.
std::set<uint32_t> MapPages(Database& db, uint32_t pointer) {
  std::string page;
  size_t start = 0, end = 0;
  uint16_t flags = 0;
  std::vector<uint32_t> pages;
  EXPECT_TRUE(db.file().Read(pointer >> 8, &page).ok());
  EXPECT_TRUE(RowBounds(page, pointer & 0xFF, &start, &end, &flags));
  EXPECT_TRUE(DecodeUsageMap(
                  SpanOf(page).Sub(start, end - start), db.file().PageCount(),
                  [&](uint32_t n, ByteSpan* out) { return db.file().Page(n, out).ok(); }, &pages)
                  .ok());
  return {pages.begin(), pages.end()};
}

// Walks the tree under `number`, gathering its leaves in order; returns the subtree's last entry
// (key and row pointer).
std::string WalkTree(Database& db, const TableDef& t, uint32_t number, size_t level,
                     const std::string& where, std::set<uint32_t>* pages,
                     std::vector<std::pair<uint32_t, size_t>>* leaves, IndexPage* out) {
  IndexPage page;
  ByteSpan bytes;
  // The depth cap and the duplicate check on `pages` stop cycles and pages reached twice. A page
  // whose tdef is not the table's definition page belongs to no tree of this table.
  if (level > 16 || !pages->insert(number).second || !db.file().Page(number, &bytes).ok() ||
      !ParseIndexPage(bytes, &page).ok() || page.tdef != t.page) {
    ADD_FAILURE() << where << ": page " << number << " is no index page of the table's tree";
    return {};
  }
  if (out != nullptr) *out = page;
  if (page.leaf) {
    EXPECT_EQ(page.level, 0) << where << ": leaf " << number;
    leaves->emplace_back(number, level);
    if (page.entries.empty() && level > 0) ADD_FAILURE() << where << ": empty leaf " << number;
    // An empty leaf passes only at the root, where an index of an empty table has its one leaf.
    return page.entries.empty() ? std::string() : page.entries.back();
  }
  std::vector<uint32_t> children;
  // Each entry names one child. The tail, when not 0, is one more child after the last entry.
  for (const std::string& e : page.entries) children.push_back(EntryChildPage(e));
  if (page.tail != 0) children.push_back(page.tail);
  EXPECT_FALSE(page.entries.empty())
      << where << ": intermediate page " << number << " without entries";
  // A page without a tail may have only one entry, hence one child.
  EXPECT_TRUE(page.tail != 0 || page.entries.size() == 1)
      << where << ": page " << number << " has several children and no tail";
  std::string last;
  std::vector<IndexPage> kids(children.size());
  for (size_t i = 0; i < children.size(); ++i) {
    last = WalkTree(db, t, children[i], level + 1, where, pages, leaves, &kids[i]);
    EXPECT_EQ(page.level, kids[i].level + 1)
        << where << ": page " << number << " stands one level above its children";
    if (i < page.entries.size()) {
      const std::string& e = page.entries[i];
      // An intermediate entry without its last 4 bytes must equal its child subtree's last leaf
      // entry (key plus row pointer), so it is that subtree's upper bound.
      EXPECT_EQ(e.substr(0, e.size() - 4), last)
          << where << ": entry " << i << " of page " << number
          << " does not carry its child's last entry";
    }
    // Leaf links are checked across the whole level by CheckTree. Intermediate siblings are
    // checked only within one parent, ending in 0 at both ends.
    if (!kids[i].leaf) {  // intermediate children are linked among themselves only
      EXPECT_EQ(kids[i].prev, i == 0 ? 0 : children[i - 1]) << where << ": page " << children[i];
      EXPECT_EQ(kids[i].next, i + 1 == children.size() ? 0 : children[i + 1])
          << where << ": page " << children[i];
    }
  }
  return last;
}

// The tree of index `i` of `t`: its shape, links and page map.
void CheckTree(Database& db, const TableDef& t, size_t i, const std::string& where,
               IndexReport* report) {
  std::set<uint32_t> pages;
  std::vector<std::pair<uint32_t, size_t>> leaves;
  // The walk gathers leaves left to right, so their order here is key order.
  WalkTree(db, t, t.realIndexes[i].firstPage, 0, where, &pages, &leaves, nullptr);
  report->pages += pages.size();
  for (size_t k = 0; k < leaves.size(); ++k) {
    // Every leaf must sit at the same depth; depth is reported as the number of levels.
    EXPECT_EQ(leaves[k].second, leaves.front().second) << where << ": leaves at different depths";
    report->depth = std::max(report->depth, leaves[k].second + 1);
    IndexPage leaf;
    ByteSpan bytes;
    ASSERT_TRUE(db.file().Page(leaves[k].first, &bytes).ok() && ParseIndexPage(bytes, &leaf).ok());
    // Leaves form one chain across the whole tree: the first has prev 0, the last next 0, and each
    // links to its neighbours.
    EXPECT_EQ(leaf.prev, k == 0 ? 0 : leaves[k - 1].first) << where << ": leaf " << leaves[k].first;
    EXPECT_EQ(leaf.next, k + 1 == leaves.size() ? 0 : leaves[k + 1].first)
        << where << ": leaf " << leaves[k].first;
  }
  // An index with usedPagesPtr 0 has no page map to compare.
  if (t.realIndexes[i].usedPagesPtr != 0) {
    EXPECT_EQ(MapPages(db, t.realIndexes[i].usedPagesPtr), pages)
        << where << ": the index's page map";
  }
}

}  // namespace

IndexReport CheckIndexes(const std::filesystem::path& file, bool systemTablesOnly) {
  IndexReport report;
  std::unique_ptr<Database> db;
  Status s = Database::Open(file, false, &db);
  if (!s.ok()) {
    ADD_FAILURE() << file << ": " << s.ToString();
    return report;
  }
  std::vector<CatalogEntry> catalog;
  EXPECT_TRUE(db->Catalog(&catalog).ok()) << file;
  for (const CatalogEntry& object : catalog) {
    // Only catalog type 1, tables, is checked.
    if (object.type != 1 || (systemTablesOnly && !IsSystemTable(object.name))) continue;
    TableDef t;
    if (!db->FindTable(object.name, &t).ok()) continue;  // linked tables have no definition here
    // Rows are keyed by (page, slot), the same pair an index entry points to.
    std::map<std::pair<uint32_t, uint16_t>, Row> rows;
    EXPECT_TRUE(db->Scan(t,
                         [&](const RowId& id, const Row& r) {
                           rows.emplace(std::make_pair(id.page, id.slot), r);
                           return true;
                         })
                    .ok())
        << file;
    for (size_t i = 0; i < t.realIndexes.size(); ++i) {
      const RealIndex& index = t.realIndexes[i];
      const std::string where =
          file.filename().string() + "/" + Utf16ToUtf8(object.name) + "#" + std::to_string(i);
      // Indexes whose keys cannot be computed are listed as unchecked rather than failed.
      Status can = CanMakeKeys(t, index);
      if (!can.ok()) {
        report.unchecked.push_back(where + ": " + can.message());
        continue;
      }
      CheckTree(*db, t, i, where, &report);
      std::vector<IndexEntry> entries;
      s = db->IndexEntries(t, i, &entries);
      if (!s.ok()) {
        ADD_FAILURE() << where << ": " << s.ToString();
        continue;
      }
      EXPECT_EQ(entries.size(), rows.size()) << where << ": one entry per live row";
      std::map<std::pair<uint32_t, uint16_t>, int> seen;
      const IndexEntry* previous = nullptr;
      for (const IndexEntry& e : entries) {
        auto row = rows.find({e.row.page, e.row.slot});
        if (row == rows.end()) {
          ADD_FAILURE() << where << ": entry for no live row (page " << e.row.page << " slot "
                        << e.row.slot << ")";
          continue;
        }
        EXPECT_EQ(++seen[row->first], 1) << where << ": two entries for one row";
        if (previous != nullptr) {
          // Order is by key, then page, then slot, all strictly rising; an equal triple would be a
          // duplicate entry.
          bool rises = previous->key < e.key ||
                       (previous->key == e.key &&
                        (previous->row.page < e.row.page ||
                         (previous->row.page == e.row.page && previous->row.slot < e.row.slot)));
          EXPECT_TRUE(rises) << where << ": entries out of order at " << Hex(e.key);
        }
        previous = &e;
        std::string key;
        s = IndexKey(t, index, row->second, &key);
        EXPECT_TRUE(s.ok()) << where << ": " << s.ToString();
        // A key mismatch is collected rather than failed, so one run reports every differing key
        // with both hex forms.
        if (key != e.key) {
          report.mismatches.push_back(where + " page " + std::to_string(e.row.page) + " slot " +
                                      std::to_string(e.row.slot) + ": ours " + Hex(key) +
                                      ", the file's " + Hex(e.key));
        }
        ++report.keys;
        bool text = false, nonAscii = false;
        for (const RealIndex::KeyColumn& k : index.columns) {
          for (size_t c = 0; c < t.columns.size(); ++c) {
            const Value& v = row->second[c];
            // Index columns are matched to row values by column number, not by position.
            if (t.columns[c].number != k.number || v.kind != Value::Kind::kText) continue;
            text = true;
            for (char16_t u : v.text) {
              nonAscii = nonAscii || u > 0x7F;
              // 0x4E00 to 0x9FFF is the CJK Unified Ideographs block.
              report.cjkTextKey = report.cjkTextKey || (u >= 0x4E00 && u <= 0x9FFF);
            }
          }
        }
        report.textKeys += text;
        report.nonAsciiTextKeys += nonAscii;
        report.entries.push_back(Utf16ToUtf8(object.name) + "#" + std::to_string(i) + " " +
                                 Hex(e.key) + " slot " + std::to_string(e.row.slot));
      }
    }
  }
  return report;
}

std::vector<RowId> SeekKey(Database& db, const TableDef& table, size_t index,
                           const std::string& key) {
  std::vector<RowId> rows;
  IndexPage page;
  ByteSpan bytes;
  uint32_t number = table.realIndexes[index].firstPage;
  for (int depth = 0;; ++depth) {
    if (depth > 16 || !db.file().Page(number, &bytes).ok() || !ParseIndexPage(bytes, &page).ok()) {
      ADD_FAILURE() << "page " << number << " cannot be read on the way down";
      return rows;
    }
    if (page.leaf) break;
    // Moves to the first entry whose key, the entry minus its 8 trailing bytes, is not below the
    // sought key.
    size_t i = 0;
    // An entry is key, row pointer, child page: its key is all but its last 8 bytes.
    while (i < page.entries.size() &&
           page.entries[i].compare(0, page.entries[i].size() - 8, key) < 0)
      ++i;
    // A key above every entry goes to the tail; when there is no tail, the last entry's child is
    // used.
    number = i < page.entries.size() ? EntryChildPage(page.entries[i]) : page.tail;
    if (number == 0) number = EntryChildPage(page.entries.back());
  }
  for (;;) {
    for (const std::string& e : page.entries) {
      // Leaf entries end in a 4-byte row pointer. Because leaves are sorted, the first greater key
      // ends the search.
      const int order = e.compare(0, e.size() - 4, key);
      if (order > 0) return rows;
      if (order == 0) {
        const uint32_t pointer = EntryChildPage(e);
        // The row pointer keeps the page in its upper bits and the slot in its low byte.
        rows.push_back({pointer >> 8, static_cast<uint16_t>(pointer & 0xFF)});
      }
    }
    // Equal keys can continue on the next leaf, so the scan follows the chain until a greater key
    // or the last leaf.
    if (page.next == 0 || !db.file().Page(page.next, &bytes).ok() ||
        !ParseIndexPage(bytes, &page).ok())
      return rows;
  }
}

}  // namespace qunbot::storage_test
