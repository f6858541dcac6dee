// Column defaults: the DefaultValue of every column of every fixture read as mdb-prop reads it,
// the expressions the engine evaluates, and rows appended without some columns taking their
// defaults in copies of Access files.
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <sstream>

#include "storage/jet/column_defaults.h"
#include "storage/jet/database.h"
#include "storage/jet/text_codec.h"
#include "tests/storage/table_readers.h"
#include "tests/storage/test_support.h"

namespace qunbot::jet {
namespace {

using storage_test::FixtureDir;
using storage_test::RunProgram;

// Compares, for every user table of every fixture, the column-to-DefaultValue map the engine reads
// from the table's properties with the one built from mdb-prop's output. Tables FindTable cannot
// resolve are skipped, and the running count of compared defaults keeps a run that compared
// nothing from passing.
TEST(JetDefaults, EveryFixtureDefaultReadsAsMdbPropReadsIt) {
  if (!storage_test::HaveProgram("mdb-prop")) GTEST_SKIP() << "mdbtools not installed";
  if (storage_test::FixtureDir().empty()) GTEST_SKIP() << "shared Jet 4 fixtures not present";
  size_t compared = 0;
  for (const auto& fixture : storage_test::FixtureFiles()) {
    std::unique_ptr<Database> db;
    ASSERT_TRUE(Database::Open(fixture, false, &db).ok());
    std::vector<std::u16string> tables;
    ASSERT_TRUE(db->UserTables(&tables).ok());
    for (const std::u16string& name : tables) {
      TableDef t;
      if (!db->FindTable(name, &t).ok()) continue;
      std::map<std::u16string, std::u16string> theirs;
      std::istringstream lines(RunProgram({"mdb-prop", fixture.string(), Utf16ToUtf8(name)}).out);
      std::string line, column;
      // mdb-prop prints a "name: " line for each column before its properties, so `column` still
      // holds that column's name when its tab-indented DefaultValue line arrives. The offsets 6
      // and 15 are the lengths of the two prefixes. Columns without a DefaultValue line get no
      // entry in `theirs`.
      while (std::getline(lines, line)) {
        if (line.rfind("name: ", 0) == 0) column = line.substr(6);
        if (line.rfind("\tDefaultValue: ", 0) == 0) theirs[Utf8ToUtf16(column)] = Utf8ToUtf16(line.substr(15));
      }
      EXPECT_EQ(DefaultExpressions(SpanOf(t.properties)), theirs)
          << fixture.filename() << "/" << Utf16ToUtf8(name);
      compared += theirs.size();
    }
  }
  EXPECT_GE(compared, 40u);  // Northwind, fruit, compIndexTest and zblogasp have defaults
}

TEST(JetDefaults, ConstantsAndTheClockAreEvaluated) {
  // Builds a bare Column with only type and length set. The length defaults to 8, which the
  // floating and date columns below use.
  auto column = [](uint8_t type, uint16_t length = 8) {
    Column c;
    c.type = type;
    c.length = length;
    return c;
  };
  // One clock reading is passed to every evaluation, so Date(), Time() and Now() below describe
  // the same instant.
  const std::time_t now = std::time(nullptr);
  struct Case {
    Column column;
    const char16_t* expression;
    Value::Kind kind;
    double value;  // the integer or number expected
  };
  // A leading "=" and any letter case are accepted. A value outside the column's range, or of the
  // wrong type for it, yields Null, as do hex, concatenation and function calls other than the
  // clock. "Yes" on an integer column gives -1.
  const std::vector<Case> cases = {
      {column(kLong, 4), u"0", Value::Kind::kInt, 0},
      {column(kInt, 2), u"= -12", Value::Kind::kInt, -12},
      {column(kInt, 2), u"70000", Value::Kind::kNull, 0},  // out of the column's range
      {column(kLong, 4), u"1.5", Value::Kind::kNull, 0},
      {column(kDouble), u"1.5", Value::Kind::kFloat, 1.5},
      {column(kMoney), u"2E3", Value::Kind::kFloat, 2000},
      {column(kBool, 0), u"=No", Value::Kind::kBool, 0},
      {column(kBool, 0), u"TRUE", Value::Kind::kBool, 1},
      {column(kInt, 2), u"Yes", Value::Kind::kInt, -1},
      {column(kLong, 4), u"Null", Value::Kind::kNull, 0},
      {column(kLong, 4), u"DMax(\"x\",\"y\")+1", Value::Kind::kNull, 0},  // no evaluator
      {column(kLong, 4), u"0x10", Value::Kind::kNull, 0},
      {column(kText, 20), u"\"Zürich\"", Value::Kind::kText, 0},
      {column(kText, 20), u"'it''s'", Value::Kind::kText, 0},
      {column(kText, 20), u"7", Value::Kind::kText, 0},
      {column(kText, 4), u"\"too long\"", Value::Kind::kNull, 0},
      {column(kText, 20), u"\"a\" & \"b\"", Value::Kind::kNull, 0},
      {column(kLong, 4), u"\"5\"", Value::Kind::kNull, 0},
      {column(kText, 20), u"Now()", Value::Kind::kNull, 0},
  };
  for (const Case& c : cases) {
    Value v = EvaluateDefault(c.column, c.expression, now);
    EXPECT_EQ(v.kind, c.kind) << Utf16ToUtf8(c.expression);
    // Only integer, boolean and floating results carry a number to compare. Text and Null cases
    // are checked by kind alone here, and the text contents follow the loop.
    if (v.kind == Value::Kind::kInt || v.kind == Value::Kind::kBool) {
      EXPECT_EQ(v.integer, static_cast<int64_t>(c.value)) << Utf16ToUtf8(c.expression);
    }
    if (v.kind == Value::Kind::kFloat) {
      EXPECT_EQ(v.number, c.value) << Utf16ToUtf8(c.expression);
    }
  }
  EXPECT_EQ(EvaluateDefault(column(kText, 20), u"\"Zürich\"", now).text, u"Zürich");
  EXPECT_EQ(EvaluateDefault(column(kText, 20), u"'it''s'", now).text, u"it's");
  // The clock, in local time: Now() is Date() plus Time().
  Value date = EvaluateDefault(column(kDateTime), u"Date()", now);
  Value time = EvaluateDefault(column(kDateTime), u"=time()", now);
  Value both = EvaluateDefault(column(kDateTime), u"Now()", now);
  ASSERT_EQ(date.kind, Value::Kind::kDate);
  // The date part must be a whole number of days, so truncating it to int64 must leave it
  // unchanged.
  EXPECT_EQ(date.number, static_cast<double>(static_cast<int64_t>(date.number)));
  EXPECT_GE(time.number, 0);
  EXPECT_LT(time.number, 1);
  EXPECT_DOUBLE_EQ(both.number, date.number + time.number);
  std::tm local{};
  localtime_r(&now, &local);
  // time.number is a fraction of a day, so times 86400 it gives seconds since local midnight; for
  // example, 0.5 gives 43200, which is 12:00:00.
  EXPECT_NEAR(time.number * 86400, local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec, 0.5);
  EXPECT_GT(date.number, 45000);  // after 2023
}

// Rows appended without their defaulted columns, read back by mdb-export.
TEST(JetDefaults, AppendsGiveUnnamedColumnsTheirDefaults) {
  if (!storage_test::HaveProgram("mdb-export")) GTEST_SKIP() << "mdbtools not installed";
  if (FixtureDir().empty()) GTEST_SKIP() << "shared Jet 4 fixtures not present";
  struct Case {
    const char* fixture;
    const char16_t* table;
    Database::NamedValues row;
    std::vector<std::string> expected;  // mdb-export's fields of the new row
  };
  // Each expected list holds the new row's fields in mdb-export's column order. The fields beyond
  // those given in `row` are what the engine filled in for the columns left unnamed.
  const std::vector<Case> cases = {
      {"Northwind.mdb", u"Order Details", {{u"OrderID", Value::Int(10248)}, {u"ProductID", Value::Int(1)}},
       {"10248", "1", "0.0000", "1", "0"}},
      // A value given wins over the default; Discontinued's "=No" is false.
      {"Northwind.mdb", u"Products", {{u"ProductName", Value::Text(u"新茶")}, {u"UnitsInStock", Value::Int(9)}},
       {"78", Utf16ToUtf8(u"新茶"), "", "", "", "0.0000", "9", "0", "0", "0"}},
  };
  for (const Case& c : cases) {
    storage_test::TempDir dir;
    auto file = dir / "copy.mdb";
    // Every case appends to its own fresh copy, so the shared fixture is never written and one
    // case's row never shows up in another's export.
    std::filesystem::copy_file(FixtureDir() / c.fixture, file);
    std::unique_ptr<Database> db;
    ASSERT_TRUE(Database::Open(file, true, &db).ok());
    Status s = db->AppendNamed(c.table, c.row);
    ASSERT_TRUE(s.ok()) << s.ToString();
    auto rows = storage_test::ReadWithMdbExport(file, Utf16ToUtf8(c.table));
    ASSERT_FALSE(rows.empty());
    // The appended row is expected to be the last one mdb-export prints.
    EXPECT_EQ(rows.back(), c.expected) << Utf16ToUtf8(c.table);
  }
}

}  // namespace
}  // namespace qunbot::jet
