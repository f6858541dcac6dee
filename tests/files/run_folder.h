// Run folders for the files tests: a fresh folder removed afterwards, the database in it, and a
// good database put in place of a bad one the way an operator puts a backup back.
//
// Test-only; one thread at a time.
#ifndef QUNBOT_TESTS_FILES_RUN_FOLDER_H_
#define QUNBOT_TESTS_FILES_RUN_FOLDER_H_

#include <unistd.h>

#include <filesystem>
#include <string>

#include "storage/invitation_store.h"

namespace qunbot::testing {

inline std::filesystem::path DatabaseOf(const std::filesystem::path& run) {
  return run / std::filesystem::path(u8"数据库.mdb");
}

// A fresh database with `rows` invitation rows in `dir`.
inline void MakeDatabase(const std::filesystem::path& dir, int rows) {
  std::filesystem::create_directories(dir);
  InvitationStore store;
  store.OpenInvitationStore(dir);
  for (int i = 0; i < rows; ++i) {
    store.InsertInvitation("邀请人" + std::to_string(i), "新人" + std::to_string(i), "群", "d");
  }
}

// A good database renamed over the run folder's one.
inline void PutGoodDatabaseBack(const std::filesystem::path& run, int rows) {
  const std::filesystem::path spare = run / "spare";
  MakeDatabase(spare, rows);
  std::filesystem::rename(DatabaseOf(spare), DatabaseOf(run));
  std::filesystem::remove_all(spare);
}

// An empty folder of its own, removed with everything in it when the object goes.
class RunFolder {
 public:
  explicit RunFolder(const std::string& tag)
      : path_(
            std::filesystem::temp_directory_path() /
            ("qunbot-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(++count_))) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~RunFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  static inline int count_ = 0;
  std::filesystem::path path_;
};

}  // namespace qunbot::testing

#endif  // QUNBOT_TESTS_FILES_RUN_FOLDER_H_
