// SmallDisk: a tmpfs of a few hundred KiB of a test's own, to see what a full disk does.
//
// The test program runs in a mount namespace of its own (files_test_main.cpp: made at start as
// root, or as an unprivileged user through a user namespace), so the tmpfs is seen by this process
// only and goes with it. Where no namespace can be made, Available() is false and the tests that
// need a small disk are skipped with a message saying why.
//
// Test-only; one thread at a time.
#ifndef QUNBOT_TESTS_FILES_SMALL_DISK_H_
#define QUNBOT_TESTS_FILES_SMALL_DISK_H_

#include <filesystem>
#include <string>

namespace qunbot::testing {

class SmallDisk {
 public:
  // Called once by main before any thread starts; "" when tmpfs mounts are possible, else why not.
  static std::string EnterOwnMountNamespace();
  static bool Available();
  static const std::string& WhyNot();

  // Mounts a tmpfs of `kib` KiB on a fresh folder.
  explicit SmallDisk(size_t kib);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return mounted_; }
  const std::filesystem::path& Dir() const { return dir_; }
  // Fills the disk with a file of its own until `leave` bytes are left (0: full).
  void Fill(size_t leave = 0);
  // Removes the filling: the space is back.
  void Free();

 private:
  std::filesystem::path dir_;
  bool mounted_ = false;
};

}  // namespace qunbot::testing

#endif  // QUNBOT_TESTS_FILES_SMALL_DISK_H_
