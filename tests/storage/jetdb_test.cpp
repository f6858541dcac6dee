// jetdb on the command line: output formats, one-line errors with a non-zero exit, and what dump
// prints, insert takes back: every table of every fixture, dumped, emptied and filled again from
// the dump, holds the same rows, value for value.
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "storage/jet/database.h"
#include "storage/jet/text_codec.h"
#include "tests/storage/table_readers.h"
#include "tests/storage/test_support.h"

namespace qunbot {
namespace {

using storage_test::Jetdb;
using storage_test::RunProgram;
using storage_test::TempDir;

// Runs jetdb as a child process through RunProgram and checks what it prints and what it changes.
// Dump writes a header line of column names and then one TSV line per row, or one JSON object per
// row. Insert takes back what dump prints, either by position or as name=value. A round trip of
// dump, delete and insert over every fixture table must give back each value exactly. Wrong input
// must end with a non-zero exit and write nothing.
TEST(Jetdb, DumpsTsvAndJsonLines) {
  TempDir dir;
  std::string file = (dir / "j.mdb").string();
  std::string replies = jet::Utf16ToUtf8(u"智能回复");
  ASSERT_EQ(RunProgram({Jetdb(), "create", file}).exitCode, 0);
  // The first value holds a real tab. The second is the two characters backslash and N, which
  // insert takes as null: dump later prints \N and the JSON form prints null.
  ASSERT_EQ(RunProgram({Jetdb(), "insert", file, replies, "a\tb", "\\N"}).exitCode, 0);
  ASSERT_EQ(
      RunProgram({Jetdb(), "insert", file, replies, jet::Utf16ToUtf8(u"问"), "x\\y"}).exitCode, 0);
  // The named form can list columns in any order, and the row is still stored in column order (q,
  // then the answer). An empty value after = is an empty text, not null: dump prints an empty
  // field and JSON prints "".
  ASSERT_EQ(RunProgram({Jetdb(), "insert", file, replies, jet::Utf16ToUtf8(u"答案=") + "",
                        jet::Utf16ToUtf8(u"问题=q")})
                .exitCode,
            0);
  EXPECT_EQ(RunProgram({Jetdb(), "count", file, replies}).out, "3\n");
  // In TSV, a tab inside a value is escaped as \t, a backslash is doubled and null is \N, so every
  // line keeps exactly one field per column.
  EXPECT_EQ(RunProgram({Jetdb(), "dump", file, replies}).out,
            jet::Utf16ToUtf8(u"问题\t答案\na\\tb\t\\N\n问\tx\\\\y\nq\t\n"));
  // Naming a column after the table limits the header and every row to that column.
  EXPECT_EQ(RunProgram({Jetdb(), "dump", file, replies, jet::Utf16ToUtf8(u"答案")}).out,
            jet::Utf16ToUtf8(u"答案\n\\N\nx\\\\y\n\n"));
  EXPECT_EQ(RunProgram({Jetdb(), "dump", file, replies, "--json"}).out,
            jet::Utf16ToUtf8(
                u"{\"问题\":\"a\\tb\",\"答案\":null}\n{\"问题\":\"问\",\"答案\":\"x\\\\y\"}\n"
                u"{\"问题\":\"q\",\"答案\":\"\"}\n"));
  if (!storage_test::FixtureDir().empty()) {
    auto out = RunProgram({Jetdb(), "dump",
                           (storage_test::FixtureDir() / "fixedTextTestV2000.mdb").string(),
                           "users", "--json"});
    // Only the first JSON line is parsed. Long columns come out as JSON numbers and dates as
    // "YYYY-MM-DD HH:MM:SS" text.
    auto first = nlohmann::json::parse(out.out.substr(0, out.out.find('\n')));
    EXPECT_EQ(first["i_user_id"], 1);
    EXPECT_EQ(first["c_user_login"], "CORE USER");
    EXPECT_EQ(first["d_stamp_"], "2009-11-05 23:41:28");
  }
}

// Values of every kind as dump prints them, and the other forms insert takes, by name and by
// position, into a copy of an Access table of Long, Text, fixed Text and Date/Time columns.
TEST(Jetdb, InsertTakesValuesAsDumpPrintsThem) {
  if (storage_test::FixtureDir().empty()) GTEST_SKIP() << "shared Jet 4 fixtures not present";
  TempDir dir;
  const std::string file = (dir / "users.mdb").string();
  std::filesystem::copy_file(storage_test::FixtureDir() / "fixedTextTestV2000.mdb", file);
  struct Case {
    std::vector<std::string> args;
    std::string dumped;  // the row as dump then prints it
  };
  // The second case passes every column by position in table order; a date without a time is
  // stored as midnight.
  const std::vector<Case> cases = {
      {{"i_user_id=3", "c_user_login=o'brien", "c_user_pwd=\\N", "c_user_session=s",
        "c_user_name=tab\\there", "i_user_flags=0", "i_user_type=-2", "i_user_merch=7", "c_flag_=Y",
        "d_stamp_=2012-08-26 12:29:30"},
       "3\to'brien\t\\N\ts\ttab\\there\t0\t-2\t7\tY\t2012-08-26 12:29:30"},
      {{"4", "x", "y", "z", "w", "1", "2", "3", "N", "2012-08-26"},
       "4\tx\ty\tz\tw\t1\t2\t3\tN\t2012-08-26 00:00:00"},
      {{"i_user_id=5", "c_user_login=a", "c_user_pwd=b", "c_user_session=c", "c_user_name=d",
        "i_user_flags=0", "i_user_type=0", "i_user_merch=0", "c_flag_=N", "d_stamp_=41147.5"},
       "5\ta\tb\tc\td\t0\t0\t0\tN\t2012-08-26 12:00:00"},
      {{"i_user_id=6", "c_user_login=a", "c_user_pwd=b", "c_user_session=c", "c_user_name=d",
        "i_user_flags=0", "i_user_type=0", "i_user_merch=0", "c_flag_=N",
        "d_stamp_=1899-12-29T06:00:00.25"},
       "6\ta\tb\tc\td\t0\t0\t0\tN\t1899-12-29 06:00:00.25"},
  };
  // The expected dump starts from the fixture's own rows, because each insert lands after them in
  // the order given.
  std::string expected = RunProgram({Jetdb(), "dump", file, "users"}).out;
  for (const Case& c : cases) {
    std::vector<std::string> argv = {Jetdb(), "insert", file, "users"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ASSERT_EQ(RunProgram(argv).exitCode, 0) << c.dumped;
    expected += c.dumped + "\n";
  }
  EXPECT_EQ(RunProgram({Jetdb(), "dump", file, "users"}).out, expected);
  // The cases are an impossible date, text that is no date, a fraction for a Long, and "NO" for
  // c_flag_; each must exit with exactly 1.
  for (const char* wrong :
       {"d_stamp_=2012-02-30", "d_stamp_=yesterday", "i_user_id=1.5", "c_flag_=NO"}) {
    EXPECT_EQ(RunProgram({Jetdb(), "insert", file, "users", "i_user_id=9", wrong}).exitCode, 1)
        << wrong;
  }
  EXPECT_EQ(RunProgram({Jetdb(), "dump", file, "users"}).out, expected)
      << "a refused value wrote nothing";
}

// The numbers are compared byte for byte with memcmp rather than with ==, so a NaN matches itself
// while 0.0 and -0.0 count as different.
bool SameValue(const jet::Value& a, const jet::Value& b) {
  return a.kind == b.kind && a.integer == b.integer &&
         std::memcmp(&a.number, &b.number, sizeof a.number) == 0 && a.text == b.text &&
         a.bytes == b.bytes;
}

TEST(Jetdb, DumpDeleteInsertGivesTheSameRowsOnEveryFixtureTable) {
  if (storage_test::FixtureDir().empty()) GTEST_SKIP() << "shared Jet 4 fixtures not present";
  size_t tables = 0, rows = 0;
  for (const auto& fixture : storage_test::FixtureFiles()) {
    TempDir dir;
    const auto file = dir / "copy.mdb";
    std::filesystem::copy_file(fixture, file);
    const auto names = RunProgram({Jetdb(), "tables", file.string()});
    std::istringstream lines(names.out);
    for (std::string table; std::getline(lines, table);) {
      const std::string where = fixture.filename().string() + "/" + table;
      const auto dumped = RunProgram({Jetdb(), "dump", file.string(), table});
      ASSERT_EQ(dumped.exitCode, 0) << where;
      std::vector<jet::Row> before;
      {
        std::unique_ptr<jet::Database> db;
        ASSERT_TRUE(jet::Database::Open(file, true, &db).ok());
        jet::TableDef t;
        ASSERT_TRUE(db->FindTable(jet::Utf8ToUtf16(table), &t).ok());
        std::vector<jet::RowId> ids;
        ASSERT_TRUE(db->Scan(t, [&](const jet::RowId& id, const jet::Row& r) {
                        ids.push_back(id);
                        before.push_back(r);
                        return true;
                      }).ok());
        jet::Status s = db->Delete(jet::Utf8ToUtf16(table), ids);
        ASSERT_TRUE(s.ok()) << where << ": " << s.ToString();
      }
      EXPECT_EQ(RunProgram({Jetdb(), "count", file.string(), table}).out, "0\n") << where;
      // The whole earlier dump, header line included, is fed to insert as standard input in its
      // --tsv form.
      ASSERT_EQ(RunProgram({Jetdb(), "insert", file.string(), table, "--tsv"}, dumped.out).exitCode,
                0)
          << where;
      EXPECT_EQ(RunProgram({Jetdb(), "dump", file.string(), table}).out, dumped.out) << where;
      std::unique_ptr<jet::Database> db;
      ASSERT_TRUE(jet::Database::Open(file, false, &db).ok());
      jet::TableDef t;
      ASSERT_TRUE(db->FindTable(jet::Utf8ToUtf16(table), &t).ok());
      size_t k = 0;
      // The reloaded rows are compared with the rows captured before the delete, value by value.
      // This catches any difference that the text form of dump could hide.
      ASSERT_TRUE(db->Scan(t, [&](const jet::RowId&, const jet::Row& r) {
                      EXPECT_LT(k, before.size()) << where;
                      // The bound on k keeps extra rows from indexing past the end of before;
                      // EXPECT_LT has already reported them.
                      for (size_t c = 0; k < before.size() && c < r.size(); ++c) {
                        EXPECT_TRUE(SameValue(r[c], before[k][c]))
                            << where << " row " << k << " column " << c;
                      }
                      ++k;
                      return true;
                    }).ok());
      EXPECT_EQ(k, before.size()) << where;
      ++tables;
      rows += before.size();
    }
    // Rows gone and back: the file is sound, every index exact.
    const auto check = RunProgram({Jetdb(), "check", file.string()});
    EXPECT_EQ(check.exitCode, 0) << fixture.filename() << ": " << check.out;
  }
  // These floors make sure the fixtures really supplied tables and rows, so the loop cannot pass
  // with nothing to check.
  EXPECT_GE(tables, 20u);
  EXPECT_GE(rows, 3000u);
}

TEST(Jetdb, ErrorsExitNonZero) {
  TempDir dir;
  std::string file = (dir / "e.mdb").string();
  ASSERT_EQ(RunProgram({Jetdb(), "create", file}).exitCode, 0);
  std::string invitations = jet::Utf16ToUtf8(u"邀请记录");
  // Each case has to fail: missing arguments, an unknown command or file, an unknown table or
  // column, too many values, a delete with no condition, an unknown format, or a create or compact
  // that would overwrite a file.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"tables"},
      {"frobnicate", file},
      {"tables", (dir / "missing.mdb").string()},
      {"count", file, "nosuchtable"},
      {"create", file},
      {"insert", file, invitations, "1", "2", "3", "4", "5"},
      {"delete", file, invitations},
      {"delete", file, invitations, "nosuchcolumn=1"},
      {"dump", file, invitations, "--yaml"},
      {"dump", file, invitations, "nosuchcolumn"},
      {"check", (dir / "missing.mdb").string()},
      {"compact", file, file},
      {"compact", (dir / "missing.mdb").string()},
  };
  for (const auto& args : cases) {
    std::vector<std::string> argv = {Jetdb()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto out = RunProgram(argv);
    EXPECT_NE(out.exitCode, 0) << (args.empty() ? "" : args[0]) << " " << args.size();
    // On failure, only check may put text in the captured output; every other command must leave
    // it empty.
    if (args.empty() || args[0] != "check") {
      EXPECT_TRUE(out.out.empty());
    }
  }
}

}  // namespace
}  // namespace qunbot
