// files_bench: what writing the run folder's files whole costs, beside the plain way.
//
//   files_bench [DIR]      (default: a fresh folder in the system's temporary folder; name a folder
//                           on the disk the robot runs from, as the flushes cost what that disk
//                           costs)
//
// 配置.ini with a 70 KB keyword list: SaveSettingsFile (read, change, temporary file, flush,
// rename, flush the folder), the whole write alone, and writing the same bytes in place without a
// flush; a running-log line (a whole line or none, flushed) beside a plain append with a flush; the
// exit copy of a database with the engine's check (temporary file, flush, open and count, rename)
// beside a plain copy. Run by hand: build/bin/files_bench (never part of ctest).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>  // brings the clocks

#include "net/text_helpers.h"
#include "robot/files/durable_file.h"
#include "robot/files/settings_file.h"
#include "storage/invitation_store.h"

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

template <typename F>
double MeanMs(int times, F run) {
  const auto start = Steady::now();
  for (int i = 0; i < times; ++i) run(i);
  return std::chrono::duration<double, std::milli>(Steady::now() - start).count() / times;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path dir =
      argc > 1 ? fs::path(argv[1]) / "qunbot-files-bench"
               : fs::temp_directory_path() / ("qunbot-files-bench-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);

  qunbot::Settings settings;
  std::string keywords;
  for (int i = 0; keywords.size() < 70000; ++i)
    keywords += "广告关键字" + std::to_string(i) + "\r\n";
  settings.SetText(qunbot::Setting::kKeywords, keywords);
  const qunbot::ServedLists lists{{"测试群", "别的群"}, {{"测试群", "老板"}}};
  qunbot::SaveSettingsFile(dir, {settings, lists});
  const std::string bytes = qunbot::ReadFileBytes(qunbot::SettingsPath(dir));
  const double save = MeanMs(50, [&](int i) {
    settings.SetText(qunbot::Setting::kNoticeText, std::to_string(i));
    qunbot::SaveSettingsFile(dir, {settings, lists});
  });
  const double whole = MeanMs(50, [&](int) { qunbot::WriteFileWhole(dir / "whole.ini", bytes); });
  const double inPlace = MeanMs(50, [&](int) { qunbot::WriteFileBytes(dir / "plain.ini", bytes); });

  const std::string line = "2016年5月3日15时04分05秒 微信群【测试群】张三邀请李四加入了群聊\r\n";
  const double logLine = MeanMs(500, [&](int) { qunbot::AppendLines(dir / "log.txt", line); });
  const double plainLine = MeanMs(500, [&](int) {
    const int fd =
        ::open((dir / "plain.txt").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    (void)!::write(fd, line.data(), line.size());
    ::fdatasync(fd);
    ::close(fd);
  });

  const fs::path db = dir / "db";
  fs::create_directories(db);
  {
    qunbot::InvitationStore store;
    store.OpenInvitationStore(db);
    for (int i = 0; i < 20000; ++i) {
      store.InsertInvitation("邀请人" + std::to_string(i % 500), "新成员" + std::to_string(i),
                             "测试群", "2016年5月9日");
    }
  }
  const fs::path database = db / fs::path(u8"数据库.mdb");
  const double copy = MeanMs(10, [&](int i) {
    qunbot::CopyFileWhole(database, dir / ("copy" + std::to_string(i) + ".mdb"),
                          qunbot::InvitationStore::CheckDatabaseFile);
  });
  const double plainCopy = MeanMs(10, [&](int i) {
    fs::copy_file(database, dir / ("plain" + std::to_string(i) + ".mdb"),
                  fs::copy_options::overwrite_existing);
  });

  std::printf("files_bench in %s\n", dir.c_str());
  std::printf(
      "  settings file (%zu bytes): a save %.2f ms, of which the whole write %.2f ms; in place "
      "unflushed %.2f ms\n",
      bytes.size(), save, whole, inPlace);
  std::printf("  running-log line          : whole %.3f ms, plain append flushed %.3f ms\n",
              logLine, plainLine);
  std::printf("  database copy (%.1f MB)    : whole and checked %.1f ms, plain %.1f ms\n",
              fs::file_size(database) / 1048576.0, copy, plainCopy);
  fs::remove_all(dir);
  return 0;
}
