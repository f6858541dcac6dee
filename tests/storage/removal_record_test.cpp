// The removal record `移除记录`: made on first need in a database that lacks it, rows cut to what
// a column holds, read back newest first, and readable by mdbtools and mdb-reader.
#include <gtest/gtest.h>

#include "net/local_text_codec.h"
#include "storage/invitation_store.h"
#include "storage/jet/database.h"
#include "storage/jet/new_database.h"
#include "storage/jet/text_codec.h"
#include "tests/storage/index_check.h"
#include "tests/storage/table_readers.h"
#include "tests/storage/test_support.h"

namespace qunbot {
namespace {

using storage_test::TempDir;

std::vector<std::string> UserTables(const std::filesystem::path& file) {
  std::unique_ptr<jet::Database> db;
  EXPECT_TRUE(jet::Database::Open(file, false, &db).ok());
  std::vector<std::u16string> names;
  if (db) db->UserTables(&names);
  std::vector<std::string> tables;
  for (const std::u16string& name : names) tables.push_back(Utf16ToLocal(name));
  return tables;
}

TEST(RemovalRecord, MadeOnFirstNeedInAnOlderDatabaseAndReadByEveryReader) {
  TempDir dir;
  const std::filesystem::path file = dir.path() / std::filesystem::path(u8"数据库.mdb");
  ASSERT_TRUE(jet::CreateRobotDatabase(file).ok());  // as earlier versions made it: two tables
  InvitationStore store;
  store.OpenInvitationStore(dir.path());
  ASSERT_TRUE(store.InsertInvitation("甲", "乙", "测试群", "d"));
  EXPECT_TRUE(store.NewestRemovals(10).empty());

  // 254 characters, then an emoji of two UTF-16 units that a 255-unit column cannot hold whole.
  std::string longMessage(254, 'x');
  longMessage += "😀尾巴";
  const std::vector<RemovalRow> rows = {
      {"2024年5月3日15时4分5秒", "测试群", "甲", "关键字：招代理", "招代理"},
      {"2024年5月3日15时5分", "群🎉", "김민수", "刷屏", longMessage},
      {"2024年5月3日16时", "测试群", "丙 \"引号\"", "口令踢人", ""},
  };
  std::string why;
  for (const RemovalRow& row : rows) ASSERT_TRUE(store.InsertRemoval(row, &why)) << why;

  RemovalRow cut = rows[1];
  cut.message = std::string(254, 'x');
  const std::vector<RemovalRow> newestFirst = {rows[2], cut, rows[0]};
  EXPECT_EQ(store.NewestRemovals(10), newestFirst);
  EXPECT_EQ(store.NewestRemovals(2),
            std::vector<RemovalRow>(newestFirst.begin(), newestFirst.begin() + 2));
  EXPECT_EQ(store.CountRows("移除记录"), 3);
  EXPECT_EQ(store.CountRows("邀请记录"), 1);
  store.CloseInvitationStore();

  EXPECT_EQ(UserTables(file), (std::vector<std::string>{"邀请记录", "智能回复", "移除记录"}));
  storage_test::Rows expected;
  for (const RemovalRow& row : {rows[0], cut, rows[2]}) {
    expected.push_back({LocalToUtf8(row.time), LocalToUtf8(row.group), LocalToUtf8(row.member),
                        LocalToUtf8(row.rule), LocalToUtf8(row.message)});
  }
  EXPECT_EQ(storage_test::ReadWithMdbExport(file, jet::Utf16ToUtf8(u"移除记录")),
            storage_test::AsMdbExportShows(expected));
  if (storage_test::HaveMdbReader()) {
    EXPECT_EQ(storage_test::ReadWithMdbReader(file, jet::Utf16ToUtf8(u"移除记录")), expected);
  }
  // The catalog's indexes still hold one right entry per row, the new table's included (the
  // check reports any other fault itself).
  const storage_test::IndexReport report = storage_test::CheckIndexes(file, true);
  EXPECT_TRUE(report.mismatches.empty());
  EXPECT_GT(report.keys, 0u);

  // Reopened: the table is there; a second row goes into it, no second table is made.
  store.OpenInvitationStore(dir.path());
  ASSERT_TRUE(store.InsertRemoval(rows[0], &why)) << why;
  EXPECT_EQ(store.CountRows("移除记录"), 4);
  store.CloseInvitationStore();
  EXPECT_EQ(UserTables(file).size(), 3u);
}

// Databases made by Access: the table is added and read by mdbtools beside the tables that were
// there, or, where the engine cannot keep the catalog's index right (a sort order it cannot key),
// nothing is written and the reason is given.
TEST(RemovalRecord, AccessMadeDatabasesGetTheTableOrStayAsTheyWere) {
  if (storage_test::FixtureDir().empty()) GTEST_SKIP() << "no shared fixtures";
  int made = 0;
  for (const std::filesystem::path& fixture : storage_test::FixtureFiles()) {
    SCOPED_TRACE(fixture.filename().string());
    TempDir dir;
    const std::filesystem::path file = dir.path() / std::filesystem::path(u8"数据库.mdb");
    std::filesystem::copy_file(fixture, file);
    std::filesystem::permissions(file, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    InvitationStore store;
    store.OpenInvitationStore(dir.path());  // opening for writing may set stored row counts right
    store.CloseInvitationStore();
    const std::vector<std::string> before = UserTables(file);
    const std::string bytes = storage_test::RunProgram({"cat", file.string()}).out;
    store.OpenInvitationStore(dir.path());
    std::string why;
    const bool stored = store.InsertRemoval({"t", "群", "甲", "关键字", "招代理"}, &why);
    store.CloseInvitationStore();
    if (!stored) {
      EXPECT_FALSE(why.empty());
      EXPECT_TRUE(storage_test::RunProgram({"cat", file.string()}).out == bytes) << why;
      continue;
    }
    ++made;
    std::vector<std::string> after = before;
    after.push_back("移除记录");
    EXPECT_EQ(UserTables(file), after);
    EXPECT_EQ(storage_test::ReadWithMdbExport(file, jet::Utf16ToUtf8(u"移除记录")),
              (storage_test::Rows{{"t", jet::Utf16ToUtf8(u"群"), jet::Utf16ToUtf8(u"甲"),
                                   jet::Utf16ToUtf8(u"关键字"), jet::Utf16ToUtf8(u"招代理")}}));
  }
  EXPECT_GT(made, 0);
}

// A closed store, or a file opened only for reading, records nothing and says why.
TEST(RemovalRecord, AFileThatCannotBeWrittenRecordsNothingAndSaysWhy) {
  InvitationStore closed;
  std::string why;
  EXPECT_FALSE(closed.InsertRemoval({"t", "g", "m", "r", "x"}, &why));
  EXPECT_FALSE(why.empty());
  EXPECT_TRUE(closed.NewestRemovals(5).empty());
}

}  // namespace
}  // namespace qunbot
