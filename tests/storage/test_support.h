// Helpers shared by the storage tests: temporary folders, running the independent readers
// (mdbtools, mdb-reader) and jetdb, and the fixture folder.
//
// Test-only; each test calls them from its own thread.
#ifndef QUNBOT_TESTS_STORAGE_TEST_SUPPORT_H_
#define QUNBOT_TESTS_STORAGE_TEST_SUPPORT_H_

#include <filesystem>
#include <string>
#include <vector>

namespace qunbot::storage_test {

// A fresh empty folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

struct Output {
  int exitCode = -1;
  std::string out;
};
// Runs `argv` (no shell) and captures its standard output; stderr goes to /dev/null, and
// `input` (when given) to its standard input.
Output RunProgram(const std::vector<std::string>& argv, const std::string& input = {});
bool HaveProgram(const std::string& name);
// The bytes of `file`, whole.
std::string FileBytes(const std::filesystem::path& file);

std::filesystem::path FixtureDir();  // empty when the shared fixtures are absent
std::vector<std::filesystem::path> FixtureFiles();
std::string Jetdb();
// True when node and mdb-reader are installed.
bool HaveMdbReader();
// mdb-reader's view of every user table: one JSON line per table.
Output MdbReaderDump(const std::filesystem::path& file);

}  // namespace qunbot::storage_test

#endif  // QUNBOT_TESTS_STORAGE_TEST_SUPPORT_H_
