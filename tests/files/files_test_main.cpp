// The files tests run in a mount namespace of their own, so each may mount a small tmpfs
// (small_disk.h); the namespace is made before any thread starts. Started with
// "--save-race-child DIR FIRST", the program is the saving child of settings_race_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "tests/files/small_disk.h"

namespace qunbot::testing {
int SaveRaceChild(const std::string& runDir, uint64_t first);
}

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--save-race-child") == 0) {
    return qunbot::testing::SaveRaceChild(argv[2], std::stoull(argv[3]));
  }
  qunbot::testing::SmallDisk::EnterOwnMountNamespace();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
