// Files kept small: pages a delete empties are taken again by later writes (a table cleared and
// filled again leaves the file no larger, past the free-page map's first reach too), and
// `jetdb compact` writes a copy without free pages that the independent readers read as they
// read the original, with every index exact, even in place under a robot that has the file open.
#include <gtest/gtest.h>

#include <algorithm>

#include "storage/invitation_store.h"
#include "storage/jet/compact.h"
#include "storage/jet/database.h"
#include "storage/jet/new_database.h"
#include "storage/jet/text_codec.h"
#include "tests/storage/index_check.h"
#include "tests/storage/table_readers.h"
#include "tests/storage/test_support.h"

namespace qunbot::jet {
namespace {

using storage_test::FixtureDir;
using storage_test::Jetdb;
using storage_test::RunProgram;
using storage_test::TempDir;

std::u16string Number(int n) { return Utf8ToUtf16(std::to_string(n)); }

Database::NamedValues Invitation(int i) {
  return {{u"邀请人", Value::Text(u"邀请人" + Number(i % 97))},
          {u"被邀请人", Value::Text(u"被邀请人" + Number(i))},
          {u"微信群", Value::Text(u"群" + Number(i % 7))},
          {u"日期", Value::Text(u"2016年5月9日8时5分" + Number(i % 60) + u"秒")}};
}

// Fills `table` with rows 0 .. n-1, deletes them all, fills it again: the file grows no more.
void ClearAndRefill(const std::filesystem::path& file, const std::u16string& table, int n) {
  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(file, true, &db).ok());
  db->SetFlushEachWrite(false);
  for (int i = 0; i < n; ++i) ASSERT_TRUE(db->AppendNamed(table, Invitation(i)).ok()) << i;
  ASSERT_TRUE(db->Flush().ok());
  const auto full = std::filesystem::file_size(file);
  TableDef t;
  ASSERT_TRUE(db->FindTable(table, &t).ok());
  std::vector<RowId> ids;
  ASSERT_TRUE(db->Scan(t, [&](const RowId& id, const Row&) {
                  ids.push_back(id);
                  return true;
                }).ok());
  for (size_t i = 0; i < ids.size(); i += 500) {
    ASSERT_TRUE(db->Delete(table, {ids.begin() + static_cast<std::ptrdiff_t>(i),
                                   ids.begin() +
                                       static_cast<std::ptrdiff_t>(std::min(ids.size(), i + 500))})
                    .ok());
  }
  for (int i = 0; i < n; ++i) ASSERT_TRUE(db->AppendNamed(table, Invitation(i)).ok()) << i;
  ASSERT_TRUE(db->Flush().ok());
  EXPECT_LE(std::filesystem::file_size(file), full) << Utf16ToUtf8(table);
  db.reset();
  const auto check = RunProgram({Jetdb(), "check", file.string()});
  EXPECT_EQ(check.exitCode, 0) << check.out;
  EXPECT_EQ(RunProgram({"mdb-count", file.string(), Utf16ToUtf8(table)}).out,
            std::to_string(n) + "\n");
  const auto rows = storage_test::ReadAll(file, table);
  ASSERT_EQ(rows.size(), static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    ASSERT_EQ(rows[i][1], Utf16ToUtf8(u"被邀请人" + Number(i))) << "rows stay in table order";
  // Compacted, whatever its maps became: the same rows, no larger, sound.
  ASSERT_EQ(RunProgram({Jetdb(), "compact", file.string()}).exitCode, 0);
  EXPECT_LE(std::filesystem::file_size(file), full);
  EXPECT_EQ(storage_test::ReadAll(file, table), rows);
  EXPECT_EQ(RunProgram({Jetdb(), "check", file.string()}).out, "ok\n");
}

TEST(JetCompact, FreedPagesAreTakenAgain) {
  if (!storage_test::HaveProgram("mdb-count")) GTEST_SKIP() << "mdbtools not installed";
  TempDir dir;
  // 25,000 rows fill more pages than a new file's free-page map first reaches (512).
  ASSERT_TRUE(CreateRobotDatabase(dir / "robot.mdb").ok());
  ClearAndRefill(dir / "robot.mdb", u"邀请记录", 25000);
  ASSERT_TRUE(CreateDatabase(dir / "indexed.mdb",
                             {{u"邀请记录",
                               {u"邀请人", u"被邀请人", u"微信群", u"日期"},
                               {{u"按人", {u"邀请人", u"被邀请人"}}, {u"按群", {u"微信群"}}}}})
                  .ok());
  ClearAndRefill(dir / "indexed.mdb", u"邀请记录", 3000);
}

TEST(JetCompact, CompactedNorthwindReadsAsTheOriginal) {
  if (!storage_test::HaveProgram("mdb-export")) GTEST_SKIP() << "mdbtools not installed";
  if (FixtureDir().empty()) GTEST_SKIP() << "shared Jet 4 fixtures not present";
  TempDir dir;
  const auto original = FixtureDir() / "Northwind.mdb";
  const auto compacted = dir / "compacted.mdb";
  ASSERT_EQ(RunProgram({Jetdb(), "compact", original.string(), compacted.string()}).exitCode, 0);
  EXPECT_LT(std::filesystem::file_size(compacted), std::filesystem::file_size(original));
  EXPECT_NE(RunProgram({Jetdb(), "compact", original.string(), compacted.string()}).exitCode, 0)
      << "an existing file is never replaced";
  std::istringstream tables(RunProgram({"mdb-tables", "-1", original.string()}).out);
  size_t compared = 0;
  for (std::string table; std::getline(tables, table); ++compared) {
    EXPECT_EQ(storage_test::ReadWithMdbExport(compacted, table),
              storage_test::ReadWithMdbExport(original, table))
        << table;
  }
  EXPECT_EQ(compared, 8u);
  if (storage_test::HaveMdbReader()) {
    EXPECT_EQ(storage_test::MdbReaderDump(compacted).out,
              storage_test::MdbReaderDump(original).out);
  }
  // Every index laid out afresh and exact: the two keys the original's Jet wrote its own way too.
  const auto report = storage_test::CheckIndexes(compacted);
  EXPECT_TRUE(report.mismatches.empty()) << ::testing::PrintToString(report.mismatches);
  EXPECT_GT(report.keys, 5000u);
  const auto check = RunProgram({Jetdb(), "check", compacted.string()});
  EXPECT_EQ(check.out, "ok\n");
}

// A robot has the file open while `jetdb compact` puts a compacted copy in its place: the robot's
// next operations read and write the compacted file, and nothing is lost.
TEST(JetCompact, InPlaceUnderAnOpenStore) {
  TempDir dir;
  InvitationStore store;
  store.OpenInvitationStore(dir.path());
  ASSERT_TRUE(store.IsOpen());
  const auto file = dir.path() / std::filesystem::path(u8"数据库.mdb");
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(
        store.InsertInvitation(i % 2 ? "留下" : "走了", "新人" + std::to_string(i), "群", "d"));
  }
  store.DeleteInvitationsOf("走了", "群");
  const auto before = std::filesystem::file_size(file);
  ASSERT_EQ(RunProgram({Jetdb(), "compact", file.string()}).exitCode, 0);
  EXPECT_LT(std::filesystem::file_size(file), before);
  ASSERT_TRUE(store.InsertInvitation("留下", "最后", "群", "d"));
  EXPECT_EQ(store.CountRows("邀请记录"), 501);
  std::vector<std::string> invitees;
  store.ForEachInvitation(
      [&](const std::string&, const std::string& who, const std::string&, const std::string&) {
        invitees.push_back(who);
        return true;
      });
  ASSERT_EQ(invitees.size(), 501u);
  EXPECT_EQ(invitees[0], "新人1");
  EXPECT_EQ(invitees[499], "新人999");
  EXPECT_EQ(invitees[500], "最后");
  store.CloseInvitationStore();
  EXPECT_EQ(RunProgram({Jetdb(), "check", file.string()}).out, "ok\n");
  EXPECT_EQ(RunProgram({Jetdb(), "count", file.string(), Utf16ToUtf8(u"邀请记录")}).out, "501\n");
}

}  // namespace
}  // namespace qunbot::jet
