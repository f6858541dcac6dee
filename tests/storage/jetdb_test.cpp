// jetdb on the command line: output formats and one-line errors with a non-zero exit.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "storage/jet/text_codec.h"
#include "tests/storage/test_support.h"

namespace qunbot {
namespace {

using storage_test::Jetdb;
using storage_test::RunProgram;
using storage_test::TempDir;

TEST(Jetdb, DumpsTsvAndJsonLines) {
  TempDir dir;
  std::string file = (dir / "j.mdb").string();
  std::string replies = jet::Utf16ToUtf8(u"智能回复");
  ASSERT_EQ(RunProgram({Jetdb(), "create", file}).exitCode, 0);
  ASSERT_EQ(RunProgram({Jetdb(), "insert", file, replies, "a\tb", "\\N"}).exitCode, 0);
  ASSERT_EQ(RunProgram({Jetdb(), "insert", file, replies, jet::Utf16ToUtf8(u"问"), "x\\y"}).exitCode, 0);
  EXPECT_EQ(RunProgram({Jetdb(), "count", file, replies}).out, "2\n");
  EXPECT_EQ(RunProgram({Jetdb(), "dump", file, replies}).out,
            jet::Utf16ToUtf8(u"问题\t答案\na\\tb\t\n问\tx\\\\y\n"));
  EXPECT_EQ(RunProgram({Jetdb(), "dump", file, replies, "--json"}).out,
            jet::Utf16ToUtf8(u"{\"问题\":\"a\\tb\",\"答案\":null}\n{\"问题\":\"问\",\"答案\":\"x\\\\y\"}\n"));
  if (!storage_test::FixtureDir().empty()) {
    auto out = RunProgram({Jetdb(), "dump", (storage_test::FixtureDir() / "fixedTextTestV2000.mdb").string(),
                           "users", "--json"});
    auto first = nlohmann::json::parse(out.out.substr(0, out.out.find('\n')));
    EXPECT_EQ(first["i_user_id"], 1);
    EXPECT_EQ(first["c_user_login"], "CORE USER");
    EXPECT_EQ(first["d_stamp_"], "2009-11-05 23:41:28");
  }
}

TEST(Jetdb, ErrorsExitNonZero) {
  TempDir dir;
  std::string file = (dir / "e.mdb").string();
  ASSERT_EQ(RunProgram({Jetdb(), "create", file}).exitCode, 0);
  std::string invitations = jet::Utf16ToUtf8(u"邀请记录");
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
  };
  for (const auto& args : cases) {
    std::vector<std::string> argv = {Jetdb()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto out = RunProgram(argv);
    EXPECT_NE(out.exitCode, 0) << (args.empty() ? "" : args[0]) << " " << args.size();
    EXPECT_TRUE(out.out.empty());
  }
}

}  // namespace
}  // namespace qunbot
