// Index upkeep under load, on copies of indexed tables Access made: hundreds of appends split
// leaf pages, add intermediate pages and grow the root a level; deleting rows empties pages,
// which leave the tree (a table emptied whole leaves each index an empty root). After each phase
// the engine's own walk checks every index against the rows and the tree's shape, and mdbtools and
// mdb-reader read every row. Writes an index must refuse leave the file byte for byte as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>

#include "storage/jet/database.h"
#include "storage/jet/text_codec.h"
#include "tests/storage/index_check.h"
#include "tests/storage/table_readers.h"
#include "tests/storage/test_support.h"

namespace qunbot::jet {
namespace {

using storage_test::FileBytes;
using storage_test::FixtureDir;
using storage_test::RunProgram;
using storage_test::TempDir;

std::u16string Letters(std::mt19937& random, size_t n, char16_t first, int span) {
  std::u16string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char16_t>(first + random() % span);
  return s;
}

// Every index of `file` right (the two "ß" keys Jet itself wrote in Northwind aside), and every
// reader finding `rows` rows in `table`.
storage_test::IndexReport CheckFile(const std::filesystem::path& file, const std::string& table,
                                    size_t rows, const std::string& phase) {
  auto report = storage_test::CheckIndexes(file);
  for (const std::string& m : report.mismatches) {
    bool known = m.find("/Products#2 page 786 slot 24:") != std::string::npos ||
                 m.find("/Suppliers#0 page 804 slot 11:") != std::string::npos;
    EXPECT_TRUE(known) << phase << ": " << m;
  }
  EXPECT_EQ(RunProgram({"mdb-count", file.string(), table}).out, std::to_string(rows) + "\n")
      << phase;
  EXPECT_EQ(storage_test::ReadWithMdbExport(file, table).size(), rows) << phase;
  if (storage_test::HaveMdbReader()) {
    EXPECT_EQ(storage_test::ReadWithMdbReader(file, table).size(), rows) << phase;
  }
  return report;
}

struct LoadCase {
  const char* fixture;
  const char16_t* table;
  int appends;
  // The named values of the n-th new row.
  std::function<Database::NamedValues(int n, std::mt19937& random)> row;
  size_t depth;         // levels the deepest index reaches after the appends
  bool empties;         // the deletes empty pages (new rows have pages of their own)
  bool deleteOriginal;  // delete the table's own rows too, emptying the table
};

TEST(JetIndexWrite, SplitsAndEmptiedPagesOnRealTables) {
  if (!storage_test::HaveProgram("mdb-export")) GTEST_SKIP() << "mdbtools not installed";
  if (FixtureDir().empty()) GTEST_SKIP() << "shared Jet 4 fixtures not present";
  const std::vector<std::u16string> customers = {u"ALFKI", u"ANATR", u"ANTON", u"AROUT", u"BERGS",
                                                 u"BLAUS", u"BLONP", u"BOLID", u"BONAP", u"BOTTM"};
  std::set<std::pair<int, int>> orderLines;  // (order, product) pairs taken so far
  for (const auto& line : storage_test::ReadAll(FixtureDir() / "Northwind.mdb", u"Order Details")) {
    orderLines.insert({std::stoi(line[0]), std::stoi(line[1])});
  }
  std::set<std::u16string> customerIds;
  const std::vector<LoadCase> cases = {
      // Eight indexes: text, Long, date, a foreign key; the autonumber key grows at the end.
      {"Northwind.mdb", u"Orders", 700,
       [&](int, std::mt19937& r) {
         return Database::NamedValues{
             {u"CustomerID", Value::Text(customers[r() % customers.size()])},
             {u"EmployeeID", Value::Int(1 + r() % 9)},
             {u"OrderDate", Value::Date(35000 + r() % 3000)},
             {u"ShippedDate", Value::Date(35000 + r() % 3000)},
             {u"ShipVia", Value::Int(1 + r() % 3)},
             {u"ShipName", Value::Text(u"Ship " + Letters(r, 12, u'a', 26))},
             {u"ShipPostalCode", Value::Text(Letters(r, 5, u'0', 10))}};
       },
       2, true, false},
      // A unique key of two columns, entries landing all over the tree.
      {"Northwind.mdb", u"Order Details", 700,
       [&](int, std::mt19937& r) {
         std::pair<int, int> line;
         do line = {10248 + static_cast<int>(r() % 830), 1 + static_cast<int>(r() % 77)};
         while (!orderLines.insert(line).second);
         return Database::NamedValues{{u"OrderID", Value::Int(line.first)},
                                      {u"ProductID", Value::Int(line.second)},
                                      {u"UnitPrice", Value::Float(r() % 10000 / 100.0)},
                                      {u"Quantity", Value::Int(1 + r() % 50)},
                                      {u"Discount", Value::Float(0.05 * (r() % 5))}};
       },
       2, false, false},
      // Long Chinese names make big keys: the root fills, and the tree grows a level.
      {"Northwind.mdb", u"Customers", 1400,
       [&](int, std::mt19937& r) {
         std::u16string id;
         do id = Letters(r, 5, u'A', 26);
         while (!customerIds.insert(id).second);
         return Database::NamedValues{{u"CustomerID", Value::Text(id)},
                                      {u"CompanyName", Value::Text(Letters(r, 40, u'一', 2000))},
                                      {u"City", Value::Text(Letters(r, 15, u'一', 2000))},
                                      {u"Region", Value::Text(Letters(r, 2, u'A', 4))},
                                      {u"PostalCode", Value::Text(Letters(r, 6, u'0', 10))}};
       },
       3, true, false},
      // A descending index; the table is then emptied whole.
      {"compIndexTestV2000.mdb", u"Table1", 1500,
       [&](int, std::mt19937& r) {
         return Database::NamedValues{{u"CD_AGENTE", Value::Int(static_cast<int16_t>(r()))},
                                      {u"RS_AGENTE", Value::Text(Letters(r, 20, u'a', 26))}};
       },
       2, true, true},
  };
  for (const LoadCase& c : cases) {
    TempDir dir;
    auto file = dir / "copy.mdb";
    std::filesystem::copy_file(FixtureDir() / c.fixture, file);
    const std::string table = Utf16ToUtf8(c.table);
    const std::string where = std::string(c.fixture) + "/" + table;
    std::mt19937 random(7);
    const auto before = storage_test::ReadAll(file, c.table);
    const size_t pagesBefore = storage_test::CheckIndexes(file).pages;
    std::unique_ptr<Database> db;
    ASSERT_TRUE(Database::Open(file, true, &db).ok()) << where;
    for (int n = 0; n < c.appends; ++n) {
      Status s = db->AppendNamed(c.table, c.row(n, random));
      ASSERT_TRUE(s.ok()) << where << " row " << n << ": " << s.ToString();
    }
    auto afterAppends = storage_test::ReadAll(file, c.table);
    ASSERT_EQ(afterAppends.size(), before.size() + c.appends) << where;
    EXPECT_TRUE(std::equal(before.begin(), before.end(), afterAppends.begin())) << where;
    if (std::string(c.fixture) == "Northwind.mdb" && table == "Orders") {
      // The autonumber goes on from the largest OrderID (11077, read from its index), not from
      // the last number the definition keeps (10248).
      for (int n = 0; n < c.appends; ++n) {
        ASSERT_EQ(afterAppends[before.size() + n][0], std::to_string(11078 + n)) << n;
      }
    }
    auto grown = CheckFile(file, table, afterAppends.size(), where + " after the appends");
    EXPECT_GE(grown.depth, c.depth) << where;
    EXPECT_GT(grown.pages, pagesBefore) << where;

    // Delete in random order, a batch at a time: every new row, or every row.
    TableDef t;
    ASSERT_TRUE(db->FindTable(c.table, &t).ok());
    std::vector<RowId> ids;
    ASSERT_TRUE(db->Scan(t, [&](const RowId& id, const Row&) {
                    ids.push_back(id);
                    return true;
                  }).ok());
    if (!c.deleteOriginal)
      ids.erase(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(before.size()));
    std::shuffle(ids.begin(), ids.end(), random);
    for (size_t i = 0; i < ids.size(); i += 37) {
      std::vector<RowId> batch(
          ids.begin() + static_cast<std::ptrdiff_t>(i),
          ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), i + 37)));
      Status s = db->Delete(c.table, batch);
      ASSERT_TRUE(s.ok()) << where << " delete at " << i << ": " << s.ToString();
    }
    const size_t left = c.deleteOriginal ? 0 : before.size();
    EXPECT_EQ(storage_test::ReadAll(file, c.table),
              c.deleteOriginal ? storage_test::Rows() : before)
        << where;
    auto shrunk = CheckFile(file, table, left, where + " after the deletes");
    if (c.empties) {
      EXPECT_LT(shrunk.pages, grown.pages) << where << ": emptied pages leave the tree";
    }
    if (c.deleteOriginal) {
      // From empty roots the indexes fill again.
      for (int n = 0; n < 20; ++n)
        ASSERT_TRUE(db->AppendNamed(c.table, c.row(n, random)).ok()) << where;
      CheckFile(file, table, 20, where + " refilled");
    }
  }
}

// Writes an index (or a column) must refuse, each on a fresh copy: nothing of the file changes.
TEST(JetIndexWrite, RefusedWritesLeaveTheFileAsItWas) {
  if (FixtureDir().empty()) GTEST_SKIP() << "shared Jet 4 fixtures not present";
  struct Refusal {
    const char16_t* table;
    Database::NamedValues row;
    const char* why;
  };
  const std::vector<Refusal> cases = {
      {u"Orders",
       {{u"OrderID", Value::Int(10248)}, {u"CustomerID", Value::Text(u"ALFKI")}},
       "unique index \"PrimaryKey\""},
      {u"Customers",
       {{u"CustomerID", Value::Text(u"alfki")}, {u"CompanyName", Value::Text(u"x")}},
       "unique index"},  // text keys ignore case
      {u"Customers", {{u"CompanyName", Value::Text(u"no key")}}, "requires a value"},
      {u"Order Details",
       {{u"OrderID", Value::Int(10248)}, {u"ProductID", Value::Int(11)}},
       "unique index"},
      {u"Orders", {{u"EmployeeID", Value::Text(u"five")}}, "does not suit"},
  };
  for (const Refusal& c : cases) {
    TempDir dir;
    auto file = dir / "copy.mdb";
    std::filesystem::copy_file(FixtureDir() / "Northwind.mdb", file);
    std::unique_ptr<Database> db;
    ASSERT_TRUE(Database::Open(file, true, &db).ok());
    const std::string bytes = FileBytes(file);
    Status s = db->AppendNamed(c.table, c.row);
    EXPECT_EQ(s.code(), Status::Code::kInvalidArgument)
        << Utf16ToUtf8(c.table) << ": " << s.ToString();
    EXPECT_NE(s.message().find(c.why), std::string::npos) << s.message();
    EXPECT_TRUE(FileBytes(file) == bytes) << Utf16ToUtf8(c.table) << ": the file changed";
  }
}

// A unique index that is not required holds any number of rows whose key columns are all null,
// as Access lets it; a value already there is refused.
TEST(JetIndexWrite, UniqueIndexesLetNullsRepeat) {
  if (!storage_test::HaveProgram("mdb-count")) GTEST_SKIP() << "mdbtools not installed";
  if (FixtureDir().empty()) GTEST_SKIP() << "shared Jet 4 fixtures not present";
  TempDir dir;
  auto file = dir / "copy.mdb";
  std::filesystem::copy_file(FixtureDir() / "Northwind.mdb", file);
  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(file, true, &db).ok());
  // Categories: CategoryName is unique (flags 81), the autonumber CategoryID the primary key.
  for (int i = 0; i < 2; ++i) {
    Status s = db->AppendNamed(u"Categories", {{u"Description", Value::Text(u"no name")}});
    ASSERT_TRUE(s.ok()) << i << ": " << s.ToString();
  }
  Status s = db->AppendNamed(u"Categories", {{u"CategoryName", Value::Text(u"beverages")}});
  EXPECT_EQ(s.code(), Status::Code::kInvalidArgument) << s.ToString();
  EXPECT_NE(s.message().find("\"CategoryName\""), std::string::npos) << s.message();
  db.reset();
  CheckFile(file, "Categories", 10, "two nameless categories");
}

// A writer stopped after a row and before the row count may have left its index changes half
// made; opening for writing finds the count off and lays every index of the table out afresh.
// Made to happen here by setting the count back after an append: the rebuilt indexes hold the
// same entries as before, in trees of Jet's shape, and the readers agree.
TEST(JetIndexWrite, CountRepairRebuildsTheTablesIndexes) {
  if (!storage_test::HaveProgram("mdb-export")) GTEST_SKIP() << "mdbtools not installed";
  if (FixtureDir().empty()) GTEST_SKIP() << "shared Jet 4 fixtures not present";
  TempDir dir;
  auto file = dir / "copy.mdb";
  std::filesystem::copy_file(FixtureDir() / "Northwind.mdb", file);
  std::vector<std::vector<IndexEntry>> before;
  std::vector<std::string> roots;  // each index's root page as the appends left it
  TableDef t;
  {
    std::unique_ptr<Database> db;
    ASSERT_TRUE(Database::Open(file, true, &db).ok());
    ASSERT_TRUE(db->AppendNamed(u"Orders", {{u"CustomerID", Value::Text(u"ALFKI")},
                                            {u"ShipName", Value::Text(u"rebuilt")}})
                    .ok());
    ASSERT_TRUE(db->FindTable(u"Orders", &t).ok());
    for (size_t i = 0; i < t.realIndexes.size(); ++i) {
      before.emplace_back();
      ASSERT_TRUE(db->IndexEntries(t, i, &before.back()).ok());
      roots.emplace_back();
      ASSERT_TRUE(db->file().Read(t.realIndexes[i].firstPage, &roots.back()).ok());
    }
    FileLockGuard lock;
    ASSERT_TRUE(db->HoldLock(LockKind::kExclusive, &lock).ok());
    std::string tdef;
    ASSERT_TRUE(db->file().Read(t.page, &tdef).ok());
    Put32(tdef, kTdefRowCount, t.rowCount - 1);
    ASSERT_TRUE(db->file().Write(t.page, tdef).ok());
  }
  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(file, true, &db).ok());
  for (size_t i = 0; i < t.realIndexes.size(); ++i) {
    std::string root;
    ASSERT_TRUE(db->file().Read(t.realIndexes[i].firstPage, &root).ok());
    if (root[0] == 0x03) {
      EXPECT_NE(root, roots[i]) << "index " << i << ": its children are new pages";
    }
    std::vector<IndexEntry> after;
    ASSERT_TRUE(db->IndexEntries(t, i, &after).ok());
    ASSERT_EQ(after.size(), before[i].size()) << "index " << i;
    for (size_t k = 0; k < after.size(); ++k) {
      EXPECT_TRUE(after[k].key == before[i][k].key && after[k].row.page == before[i][k].row.page &&
                  after[k].row.slot == before[i][k].row.slot)
          << "index " << i << " entry " << k;
    }
  }
  CheckFile(file, "Orders", 831, "after the rebuild");
}

}  // namespace
}  // namespace qunbot::jet
