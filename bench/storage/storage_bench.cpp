// storage_bench [ROWS] [FOLDER]: fills 邀请记录 of a new 数据库.mdb with ROWS invitations
// (default 100,000) through the invitation store, then times a whole walk of the table and the
// same table exported by mdb-export. Prints one figure per line.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "storage/invitation_store.h"

namespace {

// <chrono> does not build with the core's GBK execution character set; the monotonic clock does.
double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

double Seconds(double since) { return Now() - since; }

}  // namespace

int main(int argc, char** argv) {
  using qunbot::InvitationStore;
  int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
  std::filesystem::path dir = argc > 2 ? std::filesystem::path(argv[2])
                                       : std::filesystem::temp_directory_path() / "qb-storage-bench";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  InvitationStore store;
  store.OpenInvitationStore(dir);
  if (!store.IsOpen()) {
    std::fprintf(stderr, "storage_bench: cannot create the database in %s\n", dir.c_str());
    return 1;
  }
  auto start = Now();
  for (int i = 0; i < rows; ++i) {
    store.InsertInvitation("邀请人" + std::to_string(i % 500), "被邀请人" + std::to_string(i),
                           "测试群" + std::to_string(i % 20), "2016年5月9日8时5分" + std::to_string(i % 60) + "秒");
  }
  double insertSeconds = Seconds(start);
  std::printf("inserts: %d rows in %.2f s = %.0f inserts/s (each flushed)\n", rows, insertSeconds,
              rows / insertSeconds);

  start = Now();
  long visited = 0;
  store.ForEachInvitation([&](const std::string& a, const std::string&, const std::string&,
                              const std::string&) {
    visited += !a.empty();
    return true;
  });
  double walkSeconds = Seconds(start);
  std::printf("walk: %ld rows in %.3f s = %.0f rows/s\n", visited, walkSeconds, visited / walkSeconds);
  store.CloseInvitationStore();

  std::filesystem::path file = dir / std::filesystem::path(u8"数据库.mdb");
  std::string command = "mdb-export '" + file.string() + "' \xE9\x82\x80\xE8\xAF\xB7\xE8\xAE\xB0\xE5\xBD\x95 > /dev/null";
  start = Now();
  int rc = std::system(command.c_str());
  double exportSeconds = Seconds(start);
  if (rc == 0) {
    std::printf("mdb-export: %d rows in %.3f s = %.0f rows/s; walk is %.1fx mdb-export\n", rows,
                exportSeconds, rows / exportSeconds, exportSeconds / walkSeconds);
  } else {
    std::printf("mdb-export: not available\n");
  }
  std::printf("file: %ju bytes\n", static_cast<uintmax_t>(std::filesystem::file_size(file)));
  return 0;
}
