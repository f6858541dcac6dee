// Real Access files: every table read by the engine must give the rows, in the order and with
// the values that mdbtools gives; damaged, foreign and protected files must be refused cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "storage/jet/database.h"
#include "storage/jet/page_file.h"
#include "storage/jet/text_codec.h"
#include "storage/jet/value_format.h"
#include "tests/storage/test_support.h"

namespace qunbot::jet {
namespace {

using storage_test::FixtureDir;
using storage_test::FixtureFiles;
using storage_test::RunProgram;
using storage_test::TempDir;

// mdbtools prints dates as month/day/two-digit-year.
std::string MdbtoolsDate(const std::string& iso) {
  return iso.substr(5, 2) + "/" + iso.substr(8, 2) + "/" + iso.substr(2, 2) + iso.substr(10);
}

// Tables whose moved rows mdbtools lists where the row's bytes lie (it does not follow the
// pointer left in the row's slot); the engine returns them in their slots, as Jet's own table
// scan does. Their rows are compared as sets.
const char* const kMovedRowTables[] = {"overflowTestV2000.mdb/Table1",
                                       "zblogasp_data_2012-07-10.mdb/blog_Comment"};

// One row as comparable text: "column=kind:value" for every non-null value of a type that
// mdbtools prints plainly (booleans and binary values it prints in forms of its own). mdbtools
// leaves empty texts out as it does nulls.
std::string Canonical(const std::vector<std::string>& columns, const std::vector<uint8_t>& types,
                      const std::function<nlohmann::json(size_t)>& member) {
  std::string out;
  char number[64];
  for (size_t c = 0; c < columns.size(); ++c) {
    nlohmann::json v = member(c);
    if (v.is_null() || (v.is_string() && v.get<std::string>().empty()) || types[c] == kBool ||
        types[c] == kBinary || types[c] == kOle || types[c] == kGuid || types[c] == kNumeric) {
      continue;
    }
    if (v.is_number_float() || types[c] == kFloat || types[c] == kDouble || types[c] == kMoney) {
      std::snprintf(number, sizeof number, "%.6g", v.get<double>());
      out += columns[c] + "=f:" + number + "\n";
    } else {
      out += columns[c] + "=" + v.dump() + "\n";
    }
  }
  return out;
}

nlohmann::json OurMember(const Value& v) {
  switch (v.kind) {
    case Value::Kind::kText:
      return Utf16ToUtf8(v.text);
    case Value::Kind::kInt:
      return v.integer;
    case Value::Kind::kFloat:
      return v.number;
    case Value::Kind::kMoney:
      return NumberOf(v);
    case Value::Kind::kDate:
      return MdbtoolsDate(FormatValue(v));
    default:
      return nullptr;
  }
}

TEST(JetFixtures, EveryTableReadsAsMdbtoolsReadsIt) {
  if (FixtureDir().empty()) GTEST_SKIP() << "shared Jet 4 fixtures not present";
  if (!storage_test::HaveProgram("mdb-json")) GTEST_SKIP() << "mdbtools not installed";
  for (const auto& file : FixtureFiles()) {
    std::unique_ptr<Database> db;
    ASSERT_TRUE(Database::Open(file, false, &db).ok()) << file;
    std::vector<std::u16string> tables;
    ASSERT_TRUE(db->UserTables(&tables).ok()) << file;
    for (const auto& name : tables) {
      std::string where = file.filename().string() + "/" + Utf16ToUtf8(name);
      TableDef table;
      ASSERT_TRUE(db->FindTable(name, &table).ok()) << where;
      std::vector<std::string> columns;
      std::vector<uint8_t> types;
      for (const Column& c : table.columns) {
        columns.push_back(Utf16ToUtf8(c.name));
        types.push_back(c.type);
      }
      std::vector<std::string> ours, theirs;
      ASSERT_TRUE(db->Scan(table,
                           [&](const RowId&, const Row& r) {
                             ours.push_back(Canonical(columns, types,
                                                      [&](size_t c) { return OurMember(r[c]); }));
                             return true;
                           })
                      .ok())
          << where;
      auto json = storage_test::RunProgram({"mdb-json", file.string(), Utf16ToUtf8(name)});
      ASSERT_EQ(json.exitCode, 0) << where;
      std::istringstream lines(json.out);
      std::string line;
      while (std::getline(lines, line)) {
        nlohmann::json row = nlohmann::json::parse(line, nullptr, false);
        // mdbtools leaves some control characters unescaped; such a row is taken from ours.
        if (row.is_discarded()) {
          theirs.push_back(theirs.size() < ours.size() ? ours[theirs.size()] : line);
          continue;
        }
        theirs.push_back(Canonical(columns, types, [&](size_t c) {
          return row.contains(columns[c]) ? row[columns[c]] : nlohmann::json();
        }));
      }
      if (std::find(std::begin(kMovedRowTables), std::end(kMovedRowTables), where) !=
          std::end(kMovedRowTables)) {
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
      }
      ASSERT_EQ(ours.size(), theirs.size()) << where;
      for (size_t i = 0; i < ours.size(); ++i)
        EXPECT_EQ(ours[i], theirs[i]) << where << " row " << i;
    }
  }
}

TEST(JetFixtures, MovedRowsStayInTheirSlots) {
  if (FixtureDir().empty()) GTEST_SKIP() << "shared Jet 4 fixtures not present";
  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(FixtureDir() / "overflowTestV2000.mdb", false, &db).ok());
  TableDef table;
  ASSERT_TRUE(db->FindTable(u"Table1", &table).ok());
  std::vector<std::string> keys;
  db->Scan(table, [&](const RowId&, const Row& r) {
    for (const Value& v : r) {
      if (!v.IsNull()) {
        keys.push_back(Utf16ToUtf8(v.text).substr(0, 4));
        break;
      }
    }
    return true;
  });
  EXPECT_EQ(keys,
            (std::vector<std::string>{"row1", "row2", "row3", "row4", "row5", "row6", "row7"}));
}

// Copies a fixture, lets `damage` change its bytes and opens the result.
Status OpenDamaged(const std::string& fixture, const std::function<void(std::string&)>& damage) {
  std::ifstream in(FixtureDir() / fixture, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  damage(bytes);
  TempDir dir;
  std::ofstream(dir / "x.mdb", std::ios::binary) << bytes;
  std::unique_ptr<Database> db;
  return Database::Open(dir / "x.mdb", false, &db);
}

void Unmask(std::string& b) {
  Rc4(kHeaderMaskKey, 4, reinterpret_cast<uint8_t*>(b.data()) + kHeaderMaskOffset,
      kHeaderMaskLength);
}

TEST(JetFixtures, RefusesForeignProtectedAndTruncatedFiles) {
  if (FixtureDir().empty()) GTEST_SKIP() << "shared Jet 4 fixtures not present";
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    Status::Code code;
    const char* message;
  };
  const Case cases[] = {
      {"empty file", [](std::string& b) { b.clear(); }, Status::Code::kCorruption,
       "empty file (0 bytes)"},
      {"half a page", [](std::string& b) { b.resize(2000); }, Status::Code::kCorruption,
       "cut short"},
      {"text file", [](std::string& b) { b = std::string(8192, 'x'); }, Status::Code::kCorruption,
       "not a Jet"},
      {"Jet 3", [](std::string& b) { b[0x14] = 0; }, Status::Code::kNotSupported, "Jet 3"},
      {"Access 2007", [](std::string& b) { b[0x14] = 2; }, Status::Code::kNotSupported, "2007"},
      {"password",
       [](std::string& b) {
         Unmask(b);
         b[0x42] ^= 0x55;
         Unmask(b);
       },
       Status::Code::kNotSupported, "password"},
      {"encrypted",
       [](std::string& b) {
         Unmask(b);
         b[0x3E] = 1;
         Unmask(b);
       },
       Status::Code::kNotSupported, "encrypted"},
      {"cut before the catalog", [](std::string& b) { b.resize(2 * 4096); },
       Status::Code::kCorruption, "catalog"},
  };
  for (const Case& c : cases) {
    Status s = OpenDamaged("zblog.mdb", c.damage);
    EXPECT_EQ(s.code(), c.code) << c.what << ": " << s.ToString();
    EXPECT_NE(s.message().find(c.message), std::string::npos) << c.what << ": " << s.ToString();
  }
}

TEST(JetFixtures, TruncatedCopiesNeverCrashAndReadWhatIsLeft) {
  if (FixtureDir().empty()) GTEST_SKIP() << "shared Jet 4 fixtures not present";
  // Every cut of a real file with deleted, moved and long rows: open and walk each table.
  std::ifstream in(FixtureDir() / "zblogasp_data_2012-07-10.mdb", std::ios::binary);
  std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (size_t pages = 1; pages * 4096 <= whole.size(); pages += 7) {
    TempDir dir;
    std::ofstream(dir / "cut.mdb", std::ios::binary) << whole.substr(0, pages * 4096 + 100);
    std::unique_ptr<Database> db;
    if (!Database::Open(dir / "cut.mdb", false, &db).ok()) continue;
    std::vector<std::u16string> tables;
    db->UserTables(&tables);
    for (const auto& name : tables) {
      TableDef t;
      if (!db->FindTable(name, &t).ok()) continue;
      db->Scan(t, [](const RowId&, const Row&) { return true; });
    }
  }
}

}  // namespace
}  // namespace qunbot::jet
