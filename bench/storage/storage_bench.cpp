// storage_bench [ROWS] [FOLDER]: fills 邀请记录 of a new 数据库.mdb with ROWS invitations
// (default 100,000) through the invitation store, then, in the same run, times:
//   - a read of the whole file from the page cache (the floor),
//   - a whole walk of the table through the store (texts converted to code page 936),
//   - the same table walked by mdbtools' own library (libmdb, rows bound as text), if built in,
//   - the duplicate test of one join notice (CPU time),
//   - opening the file for writing (which checks every stored row count),
//   - inserts per second, each flushed: through the store, and through the engine into a table
//     with two indexes beside the same table without them (the first 20,000 rows at most).
// Each timing is the best of several runs; ratios are printed beside them.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#ifdef QB_HAVE_LIBMDB
#include <mdbtools.h>
#endif

#include "storage/invitation_store.h"
#include "storage/jet/database.h"
#include "storage/jet/new_database.h"

namespace {

double Clock(clockid_t id) {
  timespec t{};
  clock_gettime(id, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// The best wall time of `runs` calls, in milliseconds.
double BestMs(int runs, const std::function<void()>& work) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    double start = Clock(CLOCK_MONOTONIC);
    work();
    best = std::min(best, (Clock(CLOCK_MONOTONIC) - start) * 1000);
  }
  return best;
}

long ReadWhole(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY);
  std::vector<char> buffer(std::filesystem::file_size(file));
  long total = 0;
  for (ssize_t n; (n = ::read(fd, buffer.data() + total, buffer.size() - total)) > 0;) total += n;
  ::close(fd);
  return total;
}

#ifdef QB_HAVE_LIBMDB
long MdbtoolsWalk(const std::filesystem::path& file, const char* table) {
  MdbHandle* mdb = mdb_open(file.c_str(), MDB_NOFLAGS);
  if (mdb == nullptr) return -1;
  long rows = 0;
  if (mdb_read_catalog(mdb, MDB_TABLE)) {
    MdbTableDef* t = mdb_read_table_by_name(mdb, const_cast<char*>(table), MDB_TABLE);
    if (t != nullptr) {
      mdb_read_columns(t);
      mdb_rewind_table(t);
      std::vector<std::vector<char>> values(t->num_cols, std::vector<char>(MDB_BIND_SIZE));
      std::vector<int> lengths(t->num_cols);
      for (unsigned i = 0; i < t->num_cols; ++i) mdb_bind_column(t, i + 1, values[i].data(), &lengths[i]);
      while (mdb_fetch_row(t)) rows += lengths[0] > 0;
      mdb_free_tabledef(t);
    }
  }
  mdb_close(mdb);
  return rows;
}
#endif

// Inserts `rows` invitations through the engine into a new 邀请记录 with `indexes`; inserts/s.
double EngineInserts(const std::filesystem::path& file, int rows,
                     const std::vector<qunbot::jet::NewIndex>& indexes) {
  using namespace qunbot::jet;
  std::filesystem::remove(file);
  if (!CreateDatabase(file, {{u"邀请记录", {u"邀请人", u"被邀请人", u"微信群", u"日期"}, indexes}}).ok()) return 0;
  std::unique_ptr<Database> db;
  if (!Database::Open(file, true, &db).ok()) return 0;
  auto number = [](int n) {
    std::u16string s;
    for (char c : std::to_string(n)) s += static_cast<char16_t>(c);
    return s;
  };
  double start = Clock(CLOCK_MONOTONIC);
  for (int i = 0; i < rows; ++i) {
    Status s = db->AppendNamed(u"邀请记录", {{u"邀请人", Value::Text(u"邀请人" + number(i % 500))},
                                            {u"被邀请人", Value::Text(u"被邀请人" + number(i))},
                                            {u"微信群", Value::Text(u"测试群" + number(i % 20))},
                                            {u"日期", Value::Text(u"2016年5月9日8时5分" + number(i % 60) + u"秒")}});
    if (!s.ok()) {
      std::fprintf(stderr, "storage_bench: insert %d: %s\n", i, s.ToString().c_str());
      return 0;
    }
  }
  return rows / (Clock(CLOCK_MONOTONIC) - start);
}

}  // namespace

int main(int argc, char** argv) {
  using qunbot::InvitationStore;
  int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
  std::filesystem::path dir = argc > 2 ? std::filesystem::path(argv[2])
                                       : std::filesystem::temp_directory_path() / "qb-storage-bench";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / std::filesystem::path(u8"数据库.mdb");
  InvitationStore store;
  store.OpenInvitationStore(dir);
  if (!store.IsOpen()) {
    std::fprintf(stderr, "storage_bench: cannot create the database in %s\n", dir.c_str());
    return 1;
  }
  double start = Clock(CLOCK_MONOTONIC);
  for (int i = 0; i < rows; ++i) {
    store.InsertInvitation("邀请人" + std::to_string(i % 500), "被邀请人" + std::to_string(i),
                           "测试群" + std::to_string(i % 20), "2016年5月9日8时5分" + std::to_string(i % 60) + "秒");
  }
  double insertSeconds = Clock(CLOCK_MONOTONIC) - start;
  std::printf("inserts, no index: %d rows in %.1f s = %.0f inserts/s (each flushed)\n", rows,
              insertSeconds, rows / insertSeconds);
  std::printf("file: %.1f MB\n", std::filesystem::file_size(file) / 1e6);

  const int kRuns = 7;
  ReadWhole(file);  // into the page cache
  double readMs = BestMs(kRuns, [&] { ReadWhole(file); });
  long visited = 0;
  double walkMs = BestMs(kRuns, [&] {
    visited = 0;
    store.ForEachInvitation([&](const std::string& a, const std::string&, const std::string&,
                                const std::string&) {
      visited += !a.empty();
      return true;
    });
  });
  std::printf("read of the file from the page cache: %.2f ms\n", readMs);
  std::printf("walk through the store: %ld rows in %.2f ms = %.1fx the read\n", visited, walkMs,
              walkMs / readMs);
#ifdef QB_HAVE_LIBMDB
  long mdbRows = 0;
  double mdbMs = BestMs(3, [&] { mdbRows = MdbtoolsWalk(file, "\xE9\x82\x80\xE8\xAF\xB7\xE8\xAE\xB0\xE5\xBD\x95"); });
  std::printf("walk by mdbtools' library: %ld rows in %.2f ms; the store is %.1fx faster\n", mdbRows,
              mdbMs, mdbMs / walkMs);
#else
  std::printf("walk by mdbtools' library: not built in (install mdbtools-dev)\n");
#endif

  // The duplicate test of one join notice: the robot counts the rows, then walks them for the
  // (inviter, invitee) pair. A new invitee is the common case and the worst: no row matches.
  const int count = store.CountRows("邀请记录");
  const int kNotices = 50;
  double cpuStart = Clock(CLOCK_PROCESS_CPUTIME_ID);
  int found = 0;
  for (int i = 0; i < kNotices; ++i) {
    store.ForEachInvitationOf(store.CountRows("邀请记录"), "邀请人7", "新人" + std::to_string(i),
                              [&](const std::string&, const std::string&, const std::string&,
                                  const std::string&) { return ++found > 0; });
  }
  double noticeMs = (Clock(CLOCK_PROCESS_CPUTIME_ID) - cpuStart) * 1000 / kNotices;
  std::printf("duplicate test of one join notice at %d rows: %.2f ms of CPU (count + walk)\n",
              count, noticeMs);
  store.CloseInvitationStore();

  double openMs = BestMs(kRuns, [&] {
    std::unique_ptr<qunbot::jet::Database> db;
    qunbot::jet::Database::Open(file, true, &db);
  });
  std::printf("open for writing (every stored row count checked): %.2f ms\n", openMs);

  const int insertRows = std::min(rows, 20000);
  double plain = EngineInserts(dir / "plain.mdb", insertRows, {});
  double indexed = EngineInserts(dir / "indexed.mdb", insertRows,
                                 {{u"按人", {u"邀请人", u"被邀请人"}}, {u"按群", {u"微信群"}}});
  std::printf("inserts through the engine, %d rows each flushed: no index %.0f/s, two indexes %.0f/s "
              "(%.2fx the time)\n", insertRows, plain, indexed, plain / indexed);
  return 0;
}
