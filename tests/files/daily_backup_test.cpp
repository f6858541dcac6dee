// The daily backup on a full disk: the reason is said, no copy has a final name, the older copies
// all stay; with room again the copy is made and checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "net/local_text_codec.h"
#include "net/text_helpers.h"
#include "robot/daily/daily_backup.h"
#include "robot/state/robot_model.h"
#include "storage/invitation_store.h"
#include "tests/files/small_disk.h"
#include "tests/robot/test_view.h"

namespace qunbot::testing {
namespace {

namespace fs = std::filesystem;

TEST(DailyBackupFullDiskTest, NoHalfCopyAndNoOldCopyLost) {
  SmallDisk disk(1024);
  if (!SmallDisk::Available()) GTEST_SKIP() << "no tmpfs of our own: " << SmallDisk::WhyNot();
  ASSERT_TRUE(disk.Mounted());
  const fs::path run = disk.Dir();
  InvitationStore store;
  store.OpenInvitationStore(run);
  ASSERT_TRUE(store.InsertInvitation("甲", "乙", "测试群", "2016年5月3日"));
  RobotModel model;
  TestView view(model);
  const std::time_t now = 1462258800;
  const fs::path folder = run / fs::path(u8"数据库备份");
  fs::create_directories(folder);
  const fs::path old = folder / fs::path(u8"2016年01月01日 04时00分00秒数据库.mdb");
  WriteFileBytes(old, "an old copy");

  disk.Fill();
  const BackupResult full = MakeDailyBackup(store, model, run, now, 30);
  EXPECT_FALSE(full.problem.empty());
  EXPECT_TRUE(full.copy.empty());
  EXPECT_TRUE(full.removed.empty());
  EXPECT_TRUE(fs::exists(old));  // nothing older goes without a good copy
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) files += entry.path() == old ? 0 : 1;
  EXPECT_EQ(files, 0u);  // no part of a copy, under any name
  EXPECT_TRUE(ContainsText(view.LogTexts().back(), "每日备份未完成")) << view.LogTexts().back();

  disk.Free();
  const BackupResult done = MakeDailyBackup(store, model, run, now, 30);
  EXPECT_EQ(done.problem, "");
  EXPECT_EQ(InvitationStore::CheckDatabaseFile(done.copy), "");
  EXPECT_EQ(done.removed, std::vector<fs::path>{old});
  store.CloseInvitationStore();
}

}  // namespace
}  // namespace qunbot::testing
