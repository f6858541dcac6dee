// A table of faults planted in copies of sound Access files: each is refused when the file is
// opened (the file-level ones: empty, not Jet 4, cut short) or found by `jetdb check`, which names
// it and exits with 1; the sound files pass. A file cut short while a writer has it open is
// refused at that writer's next write, which changes nothing; compacting a damaged file replaces
// nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "storage/jet/compact.h"
#include "storage/jet/data_page.h"
#include "storage/jet/database.h"
#include "storage/jet/index_page.h"
#include "storage/jet/new_database.h"
#include "storage/jet/row_fields.h"
#include "storage/jet/text_codec.h"
#include "storage/jet/usage_map.h"
#include "tests/storage/test_support.h"

namespace qunbot::jet {
namespace {

using storage_test::FileBytes;
using storage_test::FixtureDir;
using storage_test::Jetdb;
using storage_test::RunProgram;
using storage_test::TempDir;

// A file's bytes, with views of its pages and of the table to damage, read before the damage.
struct Victim {
  // The whole file as read from the fixture; a plant edits these bytes in place and the loop then
  // writes them out as the damaged file.
  std::string bytes;
  // Parsed from the sound file before any damage, so its page numbers and map pointers still name
  // the places a plant means to hit.
  TableDef table;
  // Ids of the table's live rows in scan order; plants pick rows by position, such as rows[5] or
  // back().
  std::vector<RowId> rows;
  // Count of whole pages in the sound file, used to name pages just past its end, such as pages +
  // 3.
  uint32_t pages = 0;

  // Widening n before multiplying keeps n * kPageSize from wrapping in 32 bits; substr throws if
  // the page starts past the end of bytes.
  std::string Page(uint32_t n) const {
    return bytes.substr(static_cast<size_t>(n) * kPageSize, kPageSize);
  }
  // The page given must be exactly kPageSize long, or every later page would shift and the file
  // size would change.
  void Put(uint32_t n, const std::string& page) {
    bytes.replace(static_cast<size_t>(n) * kPageSize, kPageSize, page);
  }
  // Sets or clears page `page`'s bit in the inline map named by `pointer`.
  void SetMapBit(uint32_t pointer, uint32_t page, bool on) {
    // A row pointer packs the page number above the low 8 bits and the slot in them; 0x1203 names
    // slot 3 of page 0x12.
    std::string p = Page(pointer >> 8);
    size_t start = 0, end = 0;
    uint16_t flags = 0;
    // An ASSERT failing here returns only from SetMapBit, and the fault's plant goes on with the
    // page unchanged.
    ASSERT_TRUE(RowBounds(p, pointer & 0xFF, &start, &end, &flags));
    std::string map = p.substr(start, end - start);
    // SetInlineBit refuses a page outside the range the inline map covers, which the message
    // reports.
    ASSERT_TRUE(SetInlineBit(map, page, on)) << "page " << page << " is out of the map's reach";
    // The edited map has the same length, so writing it over its old span leaves the rest of the
    // row and page as they were.
    p.replace(start, map.size(), map);
    Put(pointer >> 8, p);
  }
  IndexPage Index(uint32_t n) const {
    IndexPage page;
    // A parse failure is recorded, but the default or partly filled page is still returned to the
    // plant.
    EXPECT_TRUE(ParseIndexPage(SpanOf(Page(n)), &page).ok());
    return page;
  }
  void PutIndex(uint32_t n, const IndexPage& page) {
    std::string bytes;
    // The page bytes are rebuilt from the edited entries rather than patched, so a swapped or
    // altered entry is laid out as a whole page would be.
    ASSERT_TRUE(BuildTreePage(page, &bytes));
    Put(n, bytes);
  }
};

// Reads the sound fixture without write access, before any plant runs, so the definition and row
// ids describe the intact file.
Victim Load(const std::filesystem::path& fixture, const std::u16string& table) {
  Victim v;
  v.bytes = FileBytes(fixture);
  // Integer division drops any partial page at the end.
  v.pages = static_cast<uint32_t>(v.bytes.size() / kPageSize);
  std::unique_ptr<Database> db;
  EXPECT_TRUE(Database::Open(fixture, false, &db).ok());
  EXPECT_TRUE(db->FindTable(table, &v.table).ok());
  // Returning true keeps the scan going, so every live row's id is collected.
  EXPECT_TRUE(db->Scan(v.table, [&](const RowId& id, const Row&) {
                  v.rows.push_back(id);
                  return true;
                }).ok());
  return v;
}

// One planted damage: the fixture and table to load, the plant that alters a Victim's bytes, the
// text expected in the refusal or the check's output, and where it must be caught.
struct Fault {
  const char* what;
  const char* fixture;
  const char16_t* table;
  std::function<void(Victim&)> plant;
  const char* reported;  // part of what the refusal or the check says
  // True when Database::Open must refuse the file; otherwise it opens and only jetdb check finds
  // the fault.
  bool refusedAtOpen;
};

TEST(JetCheck, FindsEachPlantedFault) {
  // The fixtures are shared files outside this tree, so the test skips rather than fails without
  // them.
  if (FixtureDir().empty()) GTEST_SKIP() << "shared Jet 4 fixtures not present";
  const std::vector<Fault> faults = {
      {"empty file", "compIndexTestV2000.mdb", u"Table1", [](Victim& v) { v.bytes.clear(); },
       "empty file (0 bytes)", true},
      {"not a Jet file", "compIndexTestV2000.mdb", u"Table1",
       [](Victim& v) { v.bytes.assign(8192, 'x'); }, "not a Jet database", true},
      {"a Jet 3 file", "compIndexTestV2000.mdb", u"Table1", [](Victim& v) { v.bytes[0x14] = 0; },
       "Jet 3", true},
      {"cut inside a page", "compIndexTestV2000.mdb", u"Table1",
       [](Victim& v) { v.bytes.resize(v.bytes.size() - 100); },
       "not a whole number of 4,096-byte pages", true},
      {"cut at a page's end", "compIndexTestV2000.mdb", u"Table1",
       [](Victim& v) { v.bytes.resize(v.bytes.size() - 3 * kPageSize); },
       "past the end of the file", true},
      {"a page map naming a page past the end", "compIndexTestV2000.mdb", u"Table1",
       [](Victim& v) { v.SetMapBit(v.table.usedPagesPtr, v.pages + 3, true); },
       "past the end of the file", true},
      {"the free-page map keeping a page past the end", "compIndexTestV2000.mdb", u"Table1",
       [](Victim& v) { v.SetMapBit(kGlobalMapPointer, v.pages + 1, false); }, "cut short", true},
      {"a row count off", "compIndexTestV2000.mdb", u"Table1",
       [](Victim& v) {
         std::string tdef = v.Page(v.table.page);
         // With the fixture's 512 live rows, the stored count becomes 513, the numbers the
         // expected report names.
         Put32(tdef, kTdefRowCount, v.table.rowCount + 1);
         v.Put(v.table.page, tdef);
       },
       "stored row count is 513, its live rows 512", false},
      {"a row deleted behind its index's back", "compIndexTestV2000.mdb", u"Table1",
       [](Victim& v) {
         std::string page = v.Page(v.rows[5].page);
         // Only the data page changes; the index still carries the row's entry, which now points
         // at a deleted row.
         MarkRowDeleted(page, v.rows[5].slot);
         v.Put(v.rows[5].page, page);
       },
       "an entry points at no live row", false},
      {"a row the index lacks", "compIndexTestV2000.mdb", u"Table1",
       [](Victim& v) {
         // A copy of a row, put in the last page by hand.
         const RowId last = v.rows.back();
         std::string page = v.Page(last.page);
         size_t start = 0, end = 0;
         uint16_t flags = 0;
         ASSERT_TRUE(RowBounds(page, last.slot, &start, &end, &flags));
         // The copy gets a new slot on the same page but no index entry, so a live row lacks its
         // entry.
         PutRow(page, page.substr(start, end - start));
         v.Put(last.page, page);
       },
       "has no entry", false},
      {"an index key changed", "compIndexTestV2000.mdb", u"Table1",
       [](Victim& v) {
         IndexPage root = v.Index(v.table.realIndexes[0].firstPage);
         // The root's first entry leads to its leftmost child, which these plants treat as a leaf.
         const uint32_t leafNumber = EntryChildPage(root.entries.front());
         IndexPage leaf = v.Index(leafNumber);
         // Flips the low bit of one byte of the fourth entry, changing it without touching the row
         // it describes.
         leaf.entries[3][3] = static_cast<char>(leaf.entries[3][3] ^ 0x01);
         v.PutIndex(leafNumber, leaf);
       },
       "not the row's", false},
      {"index entries out of order", "compIndexTestV2000.mdb", u"Table1",
       [](Victim& v) {
         IndexPage root = v.Index(v.table.realIndexes[0].firstPage);
         const uint32_t leafNumber = EntryChildPage(root.entries.front());
         IndexPage leaf = v.Index(leafNumber);
         // Each entry still matches its row; only their order breaks.
         std::swap(leaf.entries[10], leaf.entries[20]);
         v.PutIndex(leafNumber, leaf);
       },
       "out of order", false},
      {"a leaf's link broken", "compIndexTestV2000.mdb", u"Table1",
       [](Victim& v) {
         IndexPage root = v.Index(v.table.realIndexes[0].firstPage);
         std::string leaf = v.Page(EntryChildPage(root.entries.front()));
         // Zeroes the four bytes at offset 0x10 of that child, a change the check reports as a
         // broken link to its neighbours.
         Put32(leaf, 0x10, 0);
         v.Put(EntryChildPage(root.entries.front()), leaf);
       },
       "not linked to its neighbours", false},
      {"an index page its map lacks", "compIndexTestV2000.mdb", u"Table1",
       [](Victim& v) {
         IndexPage root = v.Index(v.table.realIndexes[0].firstPage);
         // The tree still reaches the tail page, but the index's map no longer lists it.
         v.SetMapBit(v.table.realIndexes[0].usedPagesPtr, root.tail, false);
       },
       "page map does not list exactly the pages of its tree", false},
      {"an index page of another table", "compIndexTestV2000.mdb", u"Table1",
       [](Victim& v) {
         std::string root = v.Page(v.table.realIndexes[0].firstPage);
         // The four bytes at offset 4 of the root are set to the page after the table definition,
         // so the check no longer takes the root as an index page of this table.
         Put32(root, 4, v.table.page + 1);
         v.Put(v.table.realIndexes[0].firstPage, root);
       },
       "no index page of the table", false},
      {"a page in use marked free", "compIndexTestV2000.mdb", u"Table1",
       [](Victim& v) { v.SetMapBit(kGlobalMapPointer, v.rows[0].page, true); },
       "but the free-page map marks it free", false},
      {"a row outside its page", "compIndexTestV2000.mdb", u"Table1",
       [](Victim& v) {
         std::string page = v.Page(v.rows[7].page);
         // Overwrites row 7's entry in the page's offset table, so its bounds no longer fit in the
         // page.
         Put16(page, kDataOffsets + 2 * v.rows[7].slot, 0x0FF0);
         v.Put(v.rows[7].page, page);
       },
       "lies outside its page", false},
      {"a definition chain that loops", "compIndexTestV2000.mdb", u"Table1",
       [](Victim& v) {
         std::string tdef = v.Page(v.table.page);
         // The definition page's next-page field now names itself, so following the chain would
         // never end.
         Put32(tdef, 4, v.table.page);
         v.Put(v.table.page, tdef);
       },
       "definition chain loops", false},
      {"a long value's chain broken", "test2V2000.mdb", u"MSP_PROJECTS",
       [](Victim& v) {
         // The one row's OLE value is a chain of long-value rows: its first row's link leads
         // nowhere.
         const std::string page = v.Page(v.rows[0].page);
         size_t start = 0, end = 0;
         uint16_t flags = 0;
         ASSERT_TRUE(RowBounds(page, v.rows[0].slot, &start, &end, &flags));
         RowFields fields;
         ASSERT_TRUE(fields.Parse(v.table, SpanOf(page).Sub(start, end - start)).ok());
         for (const Column& c : v.table.columns) {
           ByteSpan header;
           bool present = false;
           uint32_t kind = 0, pointer = 0;
           // Keeps only a present OLE value whose header has the top two bits of its high byte
           // clear; bytes 4 to 7 of that header point to its first piece.
           if (c.type != kOle || !fields.Find(c, &header, &present) || !present ||
               !header.U32(0, &kind) || (kind >> 24 & 0xC0) != 0 || !header.U32(4, &pointer)) {
             continue;
           }
           std::string piece = v.Page(pointer >> 8);
           ASSERT_TRUE(RowBounds(piece, pointer & 0xFF, &start, &end, &flags));
           // The piece's first four bytes are its link to the next piece; they are rewritten to a
           // pointer into the file's last page.
           Put32(piece, start, (v.pages - 1) << 8 | 0x77);
           v.Put(pointer >> 8, piece);
           // Damaging the first chained value is enough; reaching the end without one fails the
           // plant.
           return;
         }
         FAIL() << "no chained long value";
       },
       "long value", false},
      {"a moved row pointing nowhere", "overflowTestV2000.mdb", u"Table1",
       [](Victim& v) {
         for (const RowId& id : v.rows) {
           std::string page = v.Page(id.page);
           size_t start = 0, end = 0;
           uint16_t flags = 0;
           // A row flagged kRowLookup holds only a pointer to where the row now lives; the first
           // four bytes are rewritten to a pointer back into its own page.
           if (RowBounds(page, id.slot, &start, &end, &flags) && (flags & kRowLookup)) {
             Put32(page, start, id.page << 8 | 0xEE);
             v.Put(id.page, page);
             return;
           }
         }
         FAIL() << "no moved row";
       },
       "moved row points nowhere", false},
  };
  for (const Fault& f : faults) {
    TempDir dir;
    const auto sound = FixtureDir() / f.fixture;
    // Checking the sound fixture first ties any later report to the plant, not to the fixture.
    EXPECT_EQ(RunProgram({Jetdb(), "check", sound.string()}).exitCode, 0)
        << f.fixture << " is sound";
    Victim v = Load(sound, f.table);
    f.plant(v);
    const auto file = dir / "damaged.mdb";
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // Open reads them.
    std::ofstream(file, std::ios::binary) << v.bytes;
    std::unique_ptr<Database> db;
    const Status opened = Database::Open(file, false, &db);
    EXPECT_EQ(!opened.ok(), f.refusedAtOpen) << f.what << ": " << opened.ToString();
    if (!opened.ok()) {
      EXPECT_NE(opened.message().find(f.reported), std::string::npos)
          << f.what << ": " << opened.ToString();
      EXPECT_TRUE(opened.code() == Status::Code::kCorruption ||
                  opened.code() == Status::Code::kNotSupported)
          << f.what;
      // A refusal must hold for write access too, with the same code, and leave the file
      // untouched.
      EXPECT_EQ(Database::Open(file, true, &db).code(), opened.code())
          << f.what << ": refused for writing too";
      EXPECT_EQ(FileBytes(file), v.bytes) << f.what << ": a refused file is left as it is";
    }
    // Closes any handle left from opening before jetdb reads the same file.
    db.reset();
    const auto check = RunProgram({Jetdb(), "check", file.string()});
    // Every fault, even one open refuses, must make the check exit with 1.
    EXPECT_EQ(check.exitCode, 1) << f.what;
    EXPECT_NE(check.out.find(f.reported), std::string::npos) << f.what << ": " << check.out;
  }
}

// The file changes under a writer that has it open: cut short, or another file's bytes. Its next
// write is refused and writes nothing.
TEST(JetCheck, WritesRefuseAFileCutShortWhileOpen) {
  struct Change {
    const char* what;
    std::function<void(const std::filesystem::path&)> change;
    const char* reported;
  };
  const std::vector<Change> changes = {
      {"cut to nothing", [](const std::filesystem::path& f) { std::filesystem::resize_file(f, 0); },
       "empty file"},
      {"cut a page short",
       [](const std::filesystem::path& f) {
         // Removing one whole page leaves a whole number of pages, so the writer must see the file
         // shrank rather than a cut inside a page.
         std::filesystem::resize_file(f, std::filesystem::file_size(f) - kPageSize);
       },
       "shrank"},
      {"cut inside a page",
       [](const std::filesystem::path& f) {
         std::filesystem::resize_file(f, std::filesystem::file_size(f) - 10);
       },
       "not a whole number"},
      {"overwritten",
       [](const std::filesystem::path& f) {
         // Opening with ios::in as well keeps the stream from truncating, so only the leading
         // bytes change and the size stays.
         std::ofstream(f, std::ios::binary | std::ios::in) << "not a database at all";
       },
       "not a Jet database"},
  };
  for (const Change& c : changes) {
    TempDir dir;
    const auto file = dir / "robot.mdb";
    ASSERT_TRUE(CreateRobotDatabase(file).ok());
    std::unique_ptr<Database> db;
    ASSERT_TRUE(Database::Open(file, true, &db).ok());
    Row row(1);
    row[0].kind = Value::Kind::kText;
    row[0].text.assign(100, u'满');
    // Two hundred rows of 100 characters spread the table over several pages, so cutting a page
    // removes data the open writer holds.
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(db->Append(u"邀请记录", row).ok());
    c.change(file);
    // Taken after the change and before the write, so any byte the refused write touched would
    // show.
    const std::string before = FileBytes(file);
    const Status s = db->Append(u"邀请记录", Row(1, Value::Text(u"x")));
    EXPECT_EQ(s.code(), Status::Code::kCorruption) << c.what << ": " << s.ToString();
    EXPECT_NE(s.message().find(c.reported), std::string::npos) << c.what << ": " << s.ToString();
    EXPECT_EQ(FileBytes(file), before) << c.what << ": nothing written";
    // Compacting must also fail, and the later comparison shows it left the damaged file in place.
    EXPECT_NE(CompactDatabase(file, {}).code(), Status::Code::kOk) << c.what;
    EXPECT_EQ(FileBytes(file), before) << c.what << ": compacting replaced nothing";
  }
}

}  // namespace
}  // namespace qunbot::jet
