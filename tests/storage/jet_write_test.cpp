// Files the engine writes, checked by the independent readers: a new database filled through
// jetdb and partly deleted, rows appended to copies of real Access files, and a table grown
// past what its inline page map covers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "storage/jet/data_page.h"
#include "storage/jet/database.h"
#include "storage/jet/new_database.h"
#include "storage/jet/text_codec.h"
#include "storage/jet/usage_map.h"
#include "tests/storage/index_check.h"
#include "tests/storage/table_readers.h"
#include "tests/storage/test_support.h"

namespace qunbot::jet {
namespace {

using storage_test::FixtureDir;
using storage_test::ReadAll;
using storage_test::ReadWithMdbExport;
using storage_test::ReadWithMdbReader;
using storage_test::RunProgram;
using storage_test::TempDir;

const std::string kInvitations = Utf16ToUtf8(u"邀请记录");
const std::string kReplies = Utf16ToUtf8(u"智能回复");

TEST(JetWrite, NewDatabaseIsReadAlikeByMdbtoolsAndMdbReader) {
  if (!storage_test::HaveProgram("mdb-export")) GTEST_SKIP() << "mdbtools not installed";
  TempDir dir;
  auto file = dir / "robot.mdb";
  ASSERT_EQ(RunProgram({storage_test::Jetdb(), "create", file.string()}).exitCode, 0);
  EXPECT_NE(RunProgram({storage_test::Jetdb(), "create", file.string()}).exitCode, 0)
      << "an existing database must never be replaced";
  const std::vector<std::vector<std::string>> rows = {
      {Utf16ToUtf8(u"张三"), Utf16ToUtf8(u"李四"), Utf16ToUtf8(u"一群"),
       Utf16ToUtf8(u"2016年5月9日8时5分3秒")},
      {"O'Brien", "a \"quoted\" name", "x,y;z", ""},
      {Utf16ToUtf8(u"王五"), Utf16ToUtf8(u"赵六'"), Utf16ToUtf8(u"二群"), "tab\there"},
      {Utf16ToUtf8(u"张三"), Utf16ToUtf8(u"钱七"), Utf16ToUtf8(u"一群"), std::string(255, 'w')},
      {"", "", "", ""},
      {Utf16ToUtf8(u"张三"), Utf16ToUtf8(u"孙八"), Utf16ToUtf8(u"二群"), "line\r\nbreak"},
  };
  for (const auto& r : rows) {
    std::vector<std::string> argv = {storage_test::Jetdb(), "insert", file.string(), kInvitations};
    argv.insert(argv.end(), r.begin(), r.end());
    ASSERT_EQ(RunProgram(argv).exitCode, 0);
  }
  auto deleted = RunProgram({storage_test::Jetdb(), "delete", file.string(), kInvitations,
                             Utf16ToUtf8(u"邀请人=张三"), Utf16ToUtf8(u"微信群=一群")});
  ASSERT_EQ(deleted.exitCode, 0);
  EXPECT_EQ(deleted.out, "2\n");
  std::vector<std::vector<std::string>> expected = {rows[1], rows[2], rows[4], rows[5]};

  EXPECT_EQ(ReadAll(file, u"邀请记录"), expected);
  EXPECT_EQ(RunProgram({"mdb-tables", "-1", file.string()}).out,
            kInvitations + "\n" + kReplies + "\n");
  EXPECT_EQ(RunProgram({"mdb-count", file.string(), kInvitations}).out, "4\n");
  EXPECT_EQ(RunProgram({"mdb-count", file.string(), kReplies}).out, "0\n");
  EXPECT_EQ(ReadWithMdbExport(file, kInvitations), expected);
  std::string schema = RunProgram({"mdb-schema", file.string()}).out;
  for (const char16_t* column : {u"邀请人", u"被邀请人", u"微信群", u"日期", u"问题", u"答案"}) {
    EXPECT_NE(schema.find("[" + Utf16ToUtf8(column) + "]\t\t\tText (255)"), std::string::npos)
        << schema;
  }
  if (!storage_test::HaveMdbReader()) GTEST_SKIP() << "node or mdb-reader missing";
  EXPECT_EQ(ReadWithMdbReader(file, kInvitations), expected);
  EXPECT_TRUE(ReadWithMdbReader(file, kReplies).empty());
}

// The entries of every index on the system tables of `file`, one line each: the index, the key
// in hex and the row's slot.
std::vector<std::string> SystemIndexEntries(const std::filesystem::path& file) {
  static const char kDigits[] = "0123456789abcdef";
  std::vector<std::string> lines;
  std::unique_ptr<Database> db;
  EXPECT_TRUE(Database::Open(file, false, &db).ok()) << file;
  if (!db) return lines;
  for (const char16_t* name : {u"MSysObjects", u"MSysACEs", u"MSysQueries", u"MSysRelationships"}) {
    TableDef t;
    EXPECT_TRUE(db->FindTable(name, &t).ok());
    for (size_t i = 0; i < t.realIndexes.size(); ++i) {
      std::vector<IndexEntry> entries;
      EXPECT_TRUE(db->IndexEntries(t, i, &entries).ok()) << file;
      for (const IndexEntry& e : entries) {
        std::string hex;
        for (unsigned char c : e.key) hex += {kDigits[c >> 4], kDigits[c & 15]};
        lines.push_back(Utf16ToUtf8(name) + "#" + std::to_string(i) + " " + hex + " slot " +
                        std::to_string(e.row.slot));
      }
    }
  }
  return lines;
}

// The catalog of a new database against the one Jet wrote for zblog.mdb: the same system
// tables with the same columns, indexes and containers, and index entries with the same keys in
// the same order (its names are ASCII, whose codes the Chinese and the General order share).
// The sort order differs: zblog.mdb's is Chinese (2052), a new database's General (1033).
TEST(JetWrite, NewCatalogMatchesWhatJetWrites) {
  if (!storage_test::HaveProgram("mdb-export")) GTEST_SKIP() << "mdbtools not installed";
  if (FixtureDir().empty()) GTEST_SKIP() << "shared Jet 4 fixtures not present";
  TempDir dir;
  ASSERT_TRUE(CreateDatabase(dir / "new.mdb", {}).ok());
  auto describe = [](const std::filesystem::path& file, uint16_t sortOrder) {
    std::unique_ptr<Database> db;
    EXPECT_TRUE(Database::Open(file, false, &db).ok()) << file;
    std::vector<std::string> lines;
    if (!db) return lines;
    std::vector<CatalogEntry> entries;
    EXPECT_TRUE(db->Catalog(&entries).ok());
    for (const auto& e : entries) {
      std::string line = Utf16ToUtf8(e.name) + " id=" + std::to_string(e.id) +
                         " parent=" + std::to_string(e.parentId) +
                         " type=" + std::to_string(e.type) + " flags=" + std::to_string(e.flags);
      if (e.type == 1) {
        TableDef t;
        EXPECT_TRUE(db->FindTable(e.name, &t).ok());
        line += " tabletype=" + std::to_string(t.tableType) + " rows=" + std::to_string(t.rowCount);
        std::string first;
        uint32_t length = 0;
        EXPECT_TRUE(db->file().Read(t.page, &first).ok() && SpanOf(first).U32(8, &length));
        line += " definition=" + std::to_string(length) + "B";
        for (const auto& c : t.columns) {
          line += " " + Utf16ToUtf8(c.name) + ":" + std::to_string(c.type) + "/" +
                  std::to_string(c.length) + "/" + std::to_string(c.flags) + "/" +
                  (c.misc == sortOrder ? std::string("sort") : std::to_string(c.misc));
        }
        for (const auto& r : t.realIndexes) {
          line += " index(";
          for (const auto& k : r.columns)
            line += std::to_string(k.number) + (k.ascending ? "+" : "-");
          line +=
              " flags=" + std::to_string(r.flags) + " keys=" + std::to_string(r.uniqueKeys) + ")";
        }
        for (const auto& l : t.logicalIndexes) {
          line += " " + Utf16ToUtf8(l.name) + "=" + std::to_string(l.realIndex) + "/" +
                  std::to_string(l.number) + "/" + std::to_string(l.type);
        }
      }
      lines.push_back(line);
    }
    return lines;
  };
  EXPECT_EQ(describe(dir / "new.mdb", 1033), describe(FixtureDir() / "zblog.mdb", 2052));
  EXPECT_EQ(ReadWithMdbExport(dir / "new.mdb", "MSysACEs").size(),
            ReadWithMdbExport(FixtureDir() / "zblog.mdb", "MSysACEs").size());

  EXPECT_EQ(SystemIndexEntries(dir / "new.mdb"), SystemIndexEntries(FixtureDir() / "zblog.mdb"));
  ASSERT_TRUE(CreateRobotDatabase(dir / "robot.mdb").ok());
  // Names are unique in the catalog's ParentId + Name index, whatever their case.
  EXPECT_EQ(CreateDatabase(dir / "twice.mdb", {{u"Ab", {u"x"}}, {u"aB", {u"y"}}}).code(),
            Status::Code::kInvalidArgument);
  EXPECT_FALSE(std::filesystem::exists(dir / "twice.mdb"));
  // mdbtools reads the same index definitions from both files.
  for (const char* table : {"MSysObjects", "MSysACEs", "MSysQueries", "MSysRelationships"}) {
    EXPECT_EQ(
        RunProgram({"mdb-schema", "-T", table, (dir / "robot.mdb").string(), "postgres"}).out,
        RunProgram({"mdb-schema", "-T", table, (FixtureDir() / "zblog.mdb").string(), "postgres"})
            .out)
        << table;
  }
}

// Appending to and deleting from a copy of every table of every fixture: old rows stay, the new
// row comes last, and after each write every index holds exactly the live rows' keys in order
// (the engine's index walk), mdb-count, mdb-export and mdb-reader agree. A write the engine
// refuses leaves the table as it was.
TEST(JetWrite, AppendsAndDeletesOnRealFilesKeepRowsAndIndexes) {
  if (!storage_test::HaveProgram("mdb-export")) GTEST_SKIP() << "mdbtools not installed";
  if (FixtureDir().empty()) GTEST_SKIP() << "shared Jet 4 fixtures not present";
  int indexedWrites = 0;
  std::vector<std::string> refused;
  for (const auto& fixture : storage_test::FixtureFiles()) {
    TempDir dir;
    auto file = dir / "copy.mdb";
    std::filesystem::copy_file(fixture, file);
    std::unique_ptr<Database> db;
    ASSERT_TRUE(Database::Open(file, true, &db).ok());
    std::vector<std::u16string> tables;
    db->UserTables(&tables);
    auto check = [&](const std::string& where, size_t rows) {
      auto report = storage_test::CheckIndexes(file);
      for (const std::string& m : report.mismatches) {  // only the two "ß" keys Jet wrote itself
        bool known = where.rfind("Northwind.mdb/", 0) == 0 &&
                     (m.find("/Products#2 page 786 slot 24:") != std::string::npos ||
                      m.find("/Suppliers#0 page 804 slot 11:") != std::string::npos);
        EXPECT_TRUE(known) << where << ": " << m;
      }
      const std::string table = where.substr(where.find('/') + 1);
      EXPECT_EQ(RunProgram({"mdb-count", file.string(), table}).out, std::to_string(rows) + "\n")
          << where;
      // mdb-export's records are split at 1E, which two fixture tables hold in values.
      if (where != "testUnicodeCompV2003.mdb/Table" && where != "test2V2000.mdb/MSP_PROJECTS") {
        EXPECT_EQ(ReadWithMdbExport(file, table).size(), rows) << where;
      }
      if (storage_test::HaveMdbReader()) {
        EXPECT_EQ(ReadWithMdbReader(file, table).size(), rows) << where;
      }
    };
    for (const auto& name : tables) {
      std::string where = fixture.filename().string() + "/" + Utf16ToUtf8(name);
      TableDef t;
      ASSERT_TRUE(db->FindTable(name, &t).ok());
      auto before = ReadAll(file, name);
      Row row(t.columns.size());
      for (size_t i = 0; i < t.columns.size(); ++i) {
        if (t.columns[i].type == kText) {
          row[i] =
              Value::Text(std::u16string(u"新行 'x' Zürich").substr(0, t.columns[i].length / 2));
        }
        if ((t.columns[i].type == kLong && !(t.columns[i].flags & kColumnAutoNumber)) ||
            t.columns[i].type == kInt) {
          row[i] = Value::Int(7000 + static_cast<int>(i));
        }
      }
      Status s = db->Append(name, row);
      auto after = ReadAll(file, name);
      if (!s.ok()) {
        refused.push_back(where + ": " + s.ToString());
        EXPECT_TRUE(s.code() == Status::Code::kNotSupported ||
                    s.code() == Status::Code::kInvalidArgument)
            << where;
        EXPECT_EQ(after, before) << where;
        continue;
      }
      indexedWrites += t.realIndexCount > 0;
      ASSERT_EQ(after.size(), before.size() + 1) << where;
      EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin())) << where;
      check(where, after.size());
      // Delete the new row and the first one.
      std::vector<RowId> ids;
      ASSERT_TRUE(db->Scan(t, [&](const RowId& id, const Row&) {
                      ids.push_back(id);
                      return true;
                    }).ok());
      s = db->Delete(name, {ids.front(), ids.back()});
      if (!s.ok()) {
        refused.push_back(where + " (delete): " + s.ToString());
        EXPECT_EQ(ReadAll(file, name).size(), after.size()) << where;
        continue;
      }
      check(where, after.size() - (ids.size() > 1 ? 2 : 1));
    }
  }
  std::printf("%d appends to tables with indexes; refused: %s\n", indexedWrites,
              ::testing::PrintToString(refused).c_str());
  EXPECT_GE(indexedWrites, 8);
}

// A new table with indexes (as the storage benchmark makes): rows appended in any order keep
// them exact, and mdbtools reads their definitions.
TEST(JetWrite, NewTableWithIndexes) {
  if (!storage_test::HaveProgram("mdb-schema")) GTEST_SKIP() << "mdbtools not installed";
  TempDir dir;
  auto file = dir / "indexed.mdb";
  ASSERT_TRUE(
      CreateDatabase(file, {{u"邀请记录",
                             {u"邀请人", u"被邀请人", u"微信群", u"日期"},
                             {{u"按人", {u"邀请人", u"被邀请人"}}, {u"按群", {u"微信群"}}}}})
          .ok());
  EXPECT_EQ(CreateDatabase(dir / "bad.mdb", {{u"t", {u"a"}, {{u"i", {u"b"}}}}}).code(),
            Status::Code::kInvalidArgument);
  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(file, true, &db).ok());
  for (int i = 0; i < 1500; ++i) {
    const int n = (i * 7919) % 1500;  // every number once, out of order
    ASSERT_TRUE(
        db->AppendNamed(u"邀请记录",
                        {{u"邀请人", Value::Text(u"人" + Utf8ToUtf16(std::to_string(n % 37)))},
                         {u"被邀请人", Value::Text(Utf8ToUtf16(std::to_string(n)))},
                         {u"微信群", Value::Text(u"群" + Utf8ToUtf16(std::to_string(n % 5)))}})
            .ok());
  }
  auto report = storage_test::CheckIndexes(file);
  EXPECT_TRUE(report.mismatches.empty());
  EXPECT_GE(report.depth, 2u);
  EXPECT_EQ(RunProgram({"mdb-count", file.string(), kInvitations}).out, "1500\n");
  std::string schema = RunProgram({"mdb-schema", file.string(), "postgres"}).out;
  EXPECT_NE(
      schema.find("(\"" + Utf16ToUtf8(u"邀请人") + "\", \"" + Utf16ToUtf8(u"被邀请人") + "\")"),
      std::string::npos)
      << schema;
  EXPECT_NE(schema.find("(\"" + Utf16ToUtf8(u"微信群") + "\")"), std::string::npos) << schema;
}

// A table grown past the 512 pages its inline map covers gets a reference map; every reader
// still finds every row.
TEST(JetWrite, GrowsPastTheInlinePageMap) {
  if (!storage_test::HaveProgram("mdb-export")) GTEST_SKIP() << "mdbtools not installed";
  TempDir dir;
  auto file = dir / "big.mdb";
  ASSERT_TRUE(CreateRobotDatabase(file).ok());
  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(file, true, &db).ok());
  // Four full-length texts fill a page, so every row takes a page of its own.
  const int kRows = 530;
  for (int i = 0; i < kRows; ++i) {
    std::u16string wide(250, u'长');
    std::u16string tag = Utf8ToUtf16(std::to_string(i));
    ASSERT_TRUE(db->Append(u"邀请记录", {Value::Text(tag), Value::Text(wide), Value::Text(wide),
                                         Value::Text(wide)})
                    .ok())
        << i;
  }
  // Every page the file now has is taken out of the free-page map on page 1.
  std::string global;
  ASSERT_TRUE(db->file().Read(1, &global).ok());
  size_t start = 0, end = 0;
  uint16_t flags = 0;
  ASSERT_TRUE(RowBounds(global, 0, &start, &end, &flags));
  std::vector<uint32_t> freePages;
  ASSERT_TRUE(
      DecodeUsageMap(SpanOf(global).Sub(start, end - start), 1u << 20, nullptr, &freePages).ok());
  ASSERT_FALSE(freePages.empty());
  EXPECT_GE(freePages.front(), db->file().PageCount());
  auto rows = ReadAll(file, u"邀请记录");
  ASSERT_EQ(rows.size(), static_cast<size_t>(kRows));
  for (int i = 0; i < kRows; ++i) EXPECT_EQ(rows[i][0], std::to_string(i));
  EXPECT_EQ(RunProgram({"mdb-count", file.string(), kInvitations}).out,
            std::to_string(kRows) + "\n");
  EXPECT_EQ(ReadWithMdbExport(file, kInvitations).size(), static_cast<size_t>(kRows));
  if (storage_test::HaveMdbReader()) {
    EXPECT_EQ(ReadWithMdbReader(file, kInvitations).size(), static_cast<size_t>(kRows));
  }
}

// Texts that begin with U+FEFF, whose plain stored form readers take for the compressed form's
// marker, read back as they were, in the engine, mdbtools and mdb-reader.
TEST(JetWrite, TextsThatBeginWithAByteOrderMarkReadBack) {
  if (!storage_test::HaveProgram("mdb-export")) GTEST_SKIP() << "mdbtools not installed";
  TempDir dir;
  auto file = dir / "bom.mdb";
  ASSERT_TRUE(CreateRobotDatabase(file).ok());
  const std::vector<std::u16string> texts = {u"\uFEFF", u"\uFEFF张三", u"\uFEFFab\uFEFF",
                                             u"x\uFEFF一"};
  {
    std::unique_ptr<Database> db;
    ASSERT_TRUE(Database::Open(file, true, &db).ok());
    for (const auto& t : texts)
      ASSERT_TRUE(db->Append(u"智能回复", {Value::Text(t), Value::Text(t)}).ok());
  }
  std::vector<std::vector<std::string>> expected;
  for (const auto& t : texts) expected.push_back({Utf16ToUtf8(t), Utf16ToUtf8(t)});
  EXPECT_EQ(ReadAll(file, u"智能回复"), expected);
  EXPECT_EQ(ReadWithMdbExport(file, kReplies), expected);
  if (storage_test::HaveMdbReader()) {
    EXPECT_EQ(ReadWithMdbReader(file, kReplies), expected);
  }
}

TEST(JetWrite, RefusesValuesThatDoNotSuitTheColumn) {
  TempDir dir;
  auto file = dir / "r.mdb";
  ASSERT_TRUE(CreateRobotDatabase(file).ok());
  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(file, true, &db).ok());
  EXPECT_EQ(db->Append(u"邀请记录", {Value::Text(std::u16string(256, u'x'))}).code(),
            Status::Code::kInvalidArgument);
  EXPECT_EQ(db->Append(u"邀请记录", {Value::Int(3)}).code(), Status::Code::kInvalidArgument);
  // Begins with U+FEFF (the compressed form's marker) and holds U+4E00 (a zero byte, a switch
  // of modes there): no stored form reads back as this text.
  EXPECT_EQ(db->Append(u"邀请记录", {Value::Text(u"\uFEFF一")}).code(),
            Status::Code::kInvalidArgument);
  EXPECT_EQ(db->Append(u"没有", {}).code(), Status::Code::kNotFound);
  EXPECT_TRUE(ReadAll(file, u"邀请记录").empty());
}

}  // namespace
}  // namespace qunbot::jet
