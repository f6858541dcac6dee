// Index keys: every key of every index of every Access-made fixture, rebuilt from its row by the
// engine's encoder byte for byte; and the keys of the engine's own new databases.
#include <gtest/gtest.h>

#include "storage/jet/database.h"
#include "storage/jet/index_key.h"
#include "storage/jet/new_database.h"
#include "storage/jet/text_codec.h"
#include "tests/storage/index_check.h"
#include "tests/storage/test_support.h"

namespace qunbot::jet {
namespace {

using storage_test::CheckIndexes;
using storage_test::FixtureDir;
using storage_test::IndexReport;

TEST(JetIndexKeys, EveryFixtureKeyIsRebuiltFromItsRow) {
  if (FixtureDir().empty()) GTEST_SKIP() << "shared Jet 4 fixtures not present";
  size_t keys = 0, textKeys = 0, nonAscii = 0;
  bool cjk = false;
  std::vector<std::string> unchecked, mismatches;
  for (const auto& file : storage_test::FixtureFiles()) {
    IndexReport r = CheckIndexes(file);
    keys += r.keys;
    textKeys += r.textKeys;
    nonAscii += r.nonAsciiTextKeys;
    cjk = cjk || r.cjkTextKey;
    unchecked.insert(unchecked.end(), r.unchecked.begin(), r.unchecked.end());
    mismatches.insert(mismatches.end(), r.mismatches.begin(), r.mismatches.end());
  }
  // Two keys of Northwind (made by the Jet that converted it from Access 97) count "ß" as two
  // characters in their extra part; Access 2003 (testUnicodeCompV2003) counts it once, as the
  // encoder does.
  ASSERT_EQ(mismatches.size(), 2u) << ::testing::PrintToString(mismatches);
  EXPECT_EQ(mismatches[0].rfind("Northwind.mdb/Products#2 page 786 slot 24:", 0), 0u) << mismatches[0];
  EXPECT_EQ(mismatches[1].rfind("Northwind.mdb/Suppliers#0 page 804 slot 11:", 0), 0u) << mismatches[1];
  // Not keyed: the file in the Chinese (PRC) order, and binary and GUID key columns (indexes of
  // system tables the engine never writes).
  for (const std::string& u : unchecked) {
    bool chinese = u.rfind("zblog.mdb/", 0) == 0 && u.find("sort order 2052") != std::string::npos;
    bool binary = u.find("Order\" is of a type") != std::string::npos ||
                  u.find("ObjectGuid\" is of a type") != std::string::npos;
    EXPECT_TRUE(chinese || binary) << u;
  }
  std::printf("%zu keys rebuilt, %zu with text, %zu with text past ASCII; %zu indexes not keyed\n",
              keys, textKeys, nonAscii, unchecked.size());
  EXPECT_GT(textKeys, 1000u);
  EXPECT_GT(nonAscii, 0u);
  EXPECT_TRUE(cjk) << "a key with Chinese text";
}

// A new database's catalog: every key made by the same encoder, Chinese table names included.
TEST(JetIndexKeys, NewDatabaseCatalogKeys) {
  storage_test::TempDir dir;
  ASSERT_TRUE(CreateRobotDatabase(dir / "robot.mdb").ok());
  IndexReport r = CheckIndexes(dir / "robot.mdb");
  EXPECT_EQ(r.unchecked, std::vector<std::string>{"robot.mdb/MSysQueries#0: column \"Order\" is of "
                                                  "a type whose index keys the engine cannot make"});
  EXPECT_TRUE(r.mismatches.empty()) << ::testing::PrintToString(r.mismatches);
  EXPECT_EQ(r.nonAsciiTextKeys, 2u);  // 邀请记录 and 智能回复 in the ParentId + Name index
  EXPECT_GT(r.keys, 20u);
}

}  // namespace
}  // namespace qunbot::jet
