// The files tests run in a mount namespace of their own, so each may mount a small tmpfs
// (small_disk.h); the namespace is made before any thread starts.
#include <gtest/gtest.h>

#include "tests/files/small_disk.h"

int main(int argc, char** argv) {
  qunbot::testing::SmallDisk::EnterOwnMountNamespace();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
