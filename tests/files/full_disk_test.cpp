// A full disk, for every way the robot writes a file: each write fails with the system's reason
// and leaves the file under its final name exactly as it was (or absent), with no temporary file
// left behind; once there is room again the same write succeeds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "net/local_clock.h"
#include "net/text_helpers.h"
#include "robot/files/durable_file.h"
#include "robot/files/profile_file.h"
#include "robot/files/running_log.h"
#include "robot/files/settings_file.h"
#include "robot/files/settings_writer.h"
#include "robot/state/robot_model.h"
#include "tests/files/small_disk.h"
#include "tests/robot/manual_clock.h"
#include "tests/robot/test_view.h"

namespace qunbot::testing {
namespace {

namespace fs = std::filesystem;

#define REQUIRE_SMALL_DISK(disk)                                                               \
  if (!SmallDisk::Available()) GTEST_SKIP() << "no tmpfs of our own: " << SmallDisk::WhyNot(); \
  ASSERT_TRUE((disk).Mounted())

int TempFiles(const fs::path& dir) {
  int n = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) n += IsTempName(entry.path());
  return n;
}

// What a file holds, or "(absent)".
std::string Content(const fs::path& file) {
  std::error_code error;
  return fs::exists(file, error) ? ReadFileBytes(file) : "(absent)";
}

std::string Lines(char c, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::string(60, c) + std::to_string(i) + "\r\n";
  return text;
}

// A full disk, and one with a little room left so that the write starts and is cut short.
TEST(FullDiskTest, EveryWayOfWritingLeavesTheOldFileOrNone) {
  SmallDisk disk(512);
  REQUIRE_SMALL_DISK(disk);
  const fs::path old = disk.Dir() / "old.txt";
  const fs::path fresh = disk.Dir() / "fresh.txt";
  const fs::path copy = disk.Dir() / "copy.bin";
  const fs::path source =
      fs::temp_directory_path() / ("qunbot-source-" + std::to_string(::getpid()));
  const std::string big = Lines('n', 2000);  // about 130 KB
  ASSERT_TRUE(WriteFileBytes(source, big));
  const std::string before = Lines('o', 100);
  struct Case {
    const char* name;
    fs::path target;
    std::function<std::string()> write;
    std::string after;  // the file once the write succeeds
  };
  const Case cases[] = {
      {"replace", old, [&] { return WriteFileWhole(old, big); }, big},
      {"new file", fresh, [&] { return WriteFileWhole(fresh, big); }, big},
      {"copy", copy, [&] { return CopyFileWhole(source, copy); }, big},
      {"append", old, [&] { return AppendLines(old, big); }, before + big},
  };
  for (size_t leave : {size_t{0}, size_t{16 * 1024}}) {
    for (const Case& c : cases) {
      ASSERT_EQ(WriteFileWhole(old, before), "");
      fs::remove(fresh);
      fs::remove(copy);
      const std::string was = Content(c.target);
      disk.Fill(leave);
      EXPECT_EQ(c.write(), "No space left on device") << c.name << ", " << leave << " bytes left";
      EXPECT_EQ(Content(c.target), was) << c.name << ", " << leave << " bytes left";
      EXPECT_EQ(TempFiles(disk.Dir()), 0) << c.name;
      disk.Free();
      EXPECT_EQ(c.write(), "") << c.name;
      EXPECT_EQ(Content(c.target), c.after) << c.name;
    }
  }
  fs::remove(source);
}

// A copy the check refuses never gets its name; temporary files a kill left are found and removed.
TEST(FullDiskTest, RefusedCopiesAndLeftoversLeaveNothing) {
  const fs::path dir =
      fs::temp_directory_path() / ("qunbot-leftovers-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  ASSERT_TRUE(WriteFileBytes(dir / "source", "bytes"));
  EXPECT_EQ(CopyFileWhole(dir / "source", dir / "copy",
                          [](const fs::path& temp) {
                            return ReadFileBytes(temp) == "bytes" ? "unusable" : "wrong bytes";
                          }),
            "unusable");
  EXPECT_FALSE(fs::exists(dir / "copy"));
  EXPECT_EQ(TempFiles(dir), 0);
  for (const char* name : {"a.qbtmp", "x.Ab12Cd.qbtmp", "keep.txt", "qbtmp"})
    ASSERT_TRUE(WriteFileBytes(dir / name, "x"));
  EXPECT_EQ(RemoveLeftoverTemps(dir), 2);
  EXPECT_TRUE(fs::exists(dir / "keep.txt"));
  EXPECT_TRUE(fs::exists(dir / "qbtmp"));
  fs::remove_all(dir);
}

// The running log on a full disk: the line that cannot be written is not in the file at all (not
// a part of it), the message says so once, and the next line after space returns starts clean.
TEST(FullDiskTest, RunningLogLinesAreWholeOrAbsent) {
  SmallDisk disk(256);
  REQUIRE_SMALL_DISK(disk);
  RunningLog log(disk.Dir());
  ASSERT_EQ(log.Append("第一行\r\n"), "");
  const fs::path file = log.FileFor(ReadLocalClock().time);
  disk.Fill(2048);
  const std::string longLine = std::string(20000, 'x') + "\r\n";
  const std::string message = log.Append(longLine);
  EXPECT_NE(message.find("运行记录无法写入"), std::string::npos);
  EXPECT_NE(message.find("No space left on device"), std::string::npos);
  EXPECT_EQ(log.Append(longLine), "");  // said once
  EXPECT_EQ(ReadFileBytes(file), LocalToUtf8("第一行\r\n"));
  disk.Free();
  EXPECT_EQ(log.Append("第二行\r\n"), "");
  EXPECT_EQ(ReadFileBytes(file), LocalToUtf8("第一行\r\n第二行\r\n"));

  // A file that ends inside a line (a power cut) gets a line break before the next line.
  ASSERT_TRUE(WriteFileBytes(file, LocalToUtf8("半行")));
  EXPECT_EQ(log.Append("下一行\r\n"), "");
  EXPECT_EQ(ReadFileBytes(file), LocalToUtf8("半行\r\n下一行\r\n"));
}

// 配置.ini on a full disk: the save fails with the reason and the file stays byte for byte as it
// was (the 70 KB file once came back cut at 8 KB); the writer says so once in the log and
// a warning balloon, and says when it has saved again.
TEST(FullDiskTest, SettingsSaveKeepsTheOldFileAndSaysWhy) {
  SmallDisk disk(512);
  REQUIRE_SMALL_DISK(disk);
  Settings settings;
  std::string keywords;
  for (int i = 0; i < 5000; ++i) keywords += "关键字" + std::to_string(i) + "\r\n";
  settings.SetText(Setting::kKeywords, keywords);
  settings.SetOn(Setting::kInviteForbid, true);
  const ServedLists lists{{"测试群", "别的群"}, {{"测试群", "老板"}}};
  ASSERT_EQ(SaveSettingsFile(disk.Dir(), {settings, lists}), "");
  const fs::path file = SettingsPath(disk.Dir());
  const std::string before = ReadFileBytes(file);
  ASSERT_GT(before.size(), 60000u);

  RobotModel model;
  TestView view(model);
  ManualClock clock;
  model.ReplaceSettings(settings);
  SettingsWriter writer(disk.Dir(), clock, model, [&] {
    return SettingsContent{model.CurrentSettings(), lists};
  });
  model.SetText(Setting::kKeywords, keywords + "新词\r\n");
  disk.Fill(8192);
  EXPECT_EQ(writer.SaveNow(), "No space left on device");
  EXPECT_EQ(writer.SaveNow(), "No space left on device");
  EXPECT_EQ(ReadFileBytes(file), before);
  EXPECT_EQ(TempFiles(disk.Dir()), 0);
  const std::string said =
      "配置.ini 保存失败（No space left on "
      "device），原文件未改动；改动仍在窗口中，下次改动时和每分钟再试";
  EXPECT_EQ(view.LogTexts(), std::vector<std::string>{said + "\r\n"});
  EXPECT_EQ(view.Balloons(), (std::vector<Balloon>{{"保存设置失败", said, 2}}));
  const SettingsContent old = LoadSettingsFile(disk.Dir(), Settings());
  EXPECT_EQ(old.settings, settings);
  EXPECT_EQ(old.lists, lists);

  disk.Free();
  writer.Start();
  writer.RetryIfBehind();
  ASSERT_TRUE(writer.WaitSaved(10000));
  EXPECT_EQ(LoadSettingsFile(disk.Dir(), Settings()).settings, model.CurrentSettings());
  EXPECT_EQ(view.LogTexts().back(), "配置.ini 已保存，之前未能保存的改动已写入\r\n");
}

}  // namespace
}  // namespace qunbot::testing
