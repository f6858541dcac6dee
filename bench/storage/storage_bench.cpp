// storage_bench [ROWS] [FOLDER] [BIG]: in one run, on a 邀请记录 of ROWS invitations (default
// 100,000) made in FOLDER (default: a temporary folder):
//   - a read of the whole file from the page cache (the floor),
//   - the store's walk reading all four columns, and reading two of them,
//   - the same walks by mdbtools' own library (libmdb, columns bound as text), if built in,
//   - `jetdb dump` beside mdbtools' `mdb-export`, each a process writing to /dev/null,
//   - the duplicate test of one join notice (CPU time),
//   - opening the file for writing (which checks every stored row count),
//   - inserts per second, each flushed, into a table of 10,000 rows beside one of BIG rows
//     (default 1,000,000), without an index and with two (at 100,000 rows for those): rounds
//     taken in turn on both files, so that the disk's moods fall on both alike.
// Each timing is the best of several runs (the inserts: the median of their rounds); ratios are
// printed beside them. The large files are filled in bulk (flushed once), as jetdb insert --tsv
// fills a table.
#include <fcntl.h>
#include <sys/wait.h>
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
#include "storage/jet/text_codec.h"

namespace {

using namespace qunbot::jet;

const char16_t kTable[] = u"邀请记录";
const char kTableUtf8[] = "\xE9\x82\x80\xE8\xAF\xB7\xE8\xAE\xB0\xE5\xBD\x95";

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

// Runs `argv` with its output to /dev/null and waits for it; false when it fails.
bool RunQuietly(const std::vector<std::string>& argv) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

#ifdef QB_HAVE_LIBMDB
// Walks the table by libmdb with the first `columns` columns bound; the rows read.
long MdbtoolsWalk(const std::filesystem::path& file, unsigned columns) {
  MdbHandle* mdb = mdb_open(file.c_str(), MDB_NOFLAGS);
  if (mdb == nullptr) return -1;
  long rows = 0;
  if (mdb_read_catalog(mdb, MDB_TABLE)) {
    MdbTableDef* t = mdb_read_table_by_name(mdb, const_cast<char*>(kTableUtf8), MDB_TABLE);
    if (t != nullptr) {
      mdb_read_columns(t);
      mdb_rewind_table(t);
      std::vector<std::vector<char>> values(t->num_cols, std::vector<char>(MDB_BIND_SIZE));
      std::vector<int> lengths(t->num_cols);
      for (unsigned i = 0; i < t->num_cols && i < columns; ++i) {
        mdb_bind_column(t, i + 1, values[i].data(), &lengths[i]);
      }
      while (mdb_fetch_row(t)) rows += lengths[0] > 0;
      mdb_free_tabledef(t);
    }
  }
  mdb_close(mdb);
  return rows;
}
#endif

std::u16string Number(long n) { return Utf8ToUtf16(std::to_string(n)); }

Database::NamedValues Invitation(long i) {
  return {{u"邀请人", Value::Text(u"邀请人" + Number(i % 500))},
          {u"被邀请人", Value::Text(u"被邀请人" + Number(i))},
          {u"微信群", Value::Text(u"测试群" + Number(i % 20))},
          {u"日期", Value::Text(u"2016年5月9日8时5分" + Number(i % 60) + u"秒")}};
}

// A new database whose 邀请记录 (with `indexes`) holds `rows` invitations, filled in bulk.
bool Fill(const std::filesystem::path& file, long rows, const std::vector<NewIndex>& indexes) {
  std::filesystem::remove(file);
  if (!CreateDatabase(file, {{kTable, {u"邀请人", u"被邀请人", u"微信群", u"日期"}, indexes},
                             {u"智能回复", {u"问题", u"答案"}}})
           .ok()) {
    return false;
  }
  std::unique_ptr<Database> db;
  if (!Database::Open(file, true, &db).ok()) return false;
  db->SetFlushEachWrite(false);
  for (long i = 0; i < rows; ++i) {
    Status s = db->AppendNamed(kTable, Invitation(i));
    if (!s.ok()) {
      std::fprintf(stderr, "storage_bench: insert %ld: %s\n", i, s.ToString().c_str());
      return false;
    }
  }
  return db->Flush().ok();
}

// Inserts per second, each flushed, into the tables of `small` and `large` (already filled):
// rounds of `perRound` inserts taken in turn on the two; the median rate of each.
void CompareInsertRates(const std::filesystem::path& small, long smallRows,
                        const std::filesystem::path& large, long largeRows, const char* what) {
  std::unique_ptr<Database> dbs[2];
  if (!Database::Open(small, true, &dbs[0]).ok() || !Database::Open(large, true, &dbs[1]).ok())
    return;
  const int kRounds = 7, perRound = 300;
  std::vector<double> rates[2];
  long next[2] = {smallRows, largeRows};
  for (int round = 0; round < kRounds; ++round) {
    for (int k = 0; k < 2; ++k) {
      const double start = Clock(CLOCK_MONOTONIC);
      for (int i = 0; i < perRound; ++i) dbs[k]->AppendNamed(kTable, Invitation(next[k]++));
      rates[k].push_back(perRound / (Clock(CLOCK_MONOTONIC) - start));
    }
  }
  for (auto& r : rates) std::sort(r.begin(), r.end());
  const double a = rates[0][kRounds / 2], b = rates[1][kRounds / 2];
  std::printf("inserts each flushed, %s: %.0f/s at %ld rows, %.0f/s at %ld rows (%.2fx)\n", what, a,
              smallRows, b, largeRows, b / a);
}

}  // namespace

int main(int argc, char** argv) {
  using qunbot::InvitationStore;
  const long rows = argc > 1 ? std::atol(argv[1]) : 100000;
  const std::filesystem::path dir =
      argc > 2 ? std::filesystem::path(argv[2])
               : std::filesystem::temp_directory_path() / "qb-storage-bench";
  const long big = argc > 3 ? std::atol(argv[3]) : 1000000;
  const std::string jetdb =
      (std::filesystem::canonical("/proc/self/exe").parent_path() / "jetdb").string();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / std::filesystem::path(u8"数据库.mdb");
  double start = Clock(CLOCK_MONOTONIC);
  if (!Fill(file, rows, {})) return 1;
  std::printf("%ld invitations filled in bulk in %.1f s; file %.1f MB\n", rows,
              Clock(CLOCK_MONOTONIC) - start, std::filesystem::file_size(file) / 1e6);

  const int kRuns = 9;
  ReadWhole(file);  // into the page cache
  const double readMs = BestMs(kRuns, [&] { ReadWhole(file); });
  std::printf("read of the file from the page cache: %.2f ms\n", readMs);
  InvitationStore store;
  store.OpenInvitationStore(dir);
  long visited = 0;
  const double allMs = BestMs(kRuns, [&] {
    visited = 0;
    store.ForEachInvitation([&](const std::string& a, const std::string& b, const std::string& g,
                                const std::string& d) {
      visited += !a.empty() && !b.empty() && !g.empty() && !d.empty();
      return true;
    });
  });
  const double twoMs = BestMs(kRuns, [&] {
    visited = 0;
    store.WalkInvitations(INT32_MAX, [&](qunbot::InvitationRow& row) {
      visited += !row.Inviter().empty() && !row.Group().empty();
      return true;
    });
  });
  std::printf(
      "walk through the store, %ld rows: all four columns %.2f ms = %.1fx the read; two columns "
      "%.2f ms = %.1fx\n",
      visited, allMs, allMs / readMs, twoMs, twoMs / readMs);
#ifdef QB_HAVE_LIBMDB
  long mdbRows = 0;
  const double mdbAllMs = BestMs(3, [&] { mdbRows = MdbtoolsWalk(file, 4); });
  const double mdbTwoMs = BestMs(3, [&] { mdbRows = MdbtoolsWalk(file, 2); });
  std::printf(
      "walk by mdbtools' library, %ld rows: all four columns %.2f ms (the store %.1fx faster); two "
      "%.2f ms "
      "(%.1fx)\n",
      mdbRows, mdbAllMs, mdbAllMs / allMs, mdbTwoMs, mdbTwoMs / twoMs);
#else
  std::printf("walk by mdbtools' library: not built in (install mdbtools-dev)\n");
#endif
  const double dumpMs = BestMs(5, [&] { RunQuietly({jetdb, "dump", file.string(), kTableUtf8}); });
  const double exportMs = BestMs(5, [&] { RunQuietly({"mdb-export", file.string(), kTableUtf8}); });
  std::printf("jetdb dump %.1f ms, mdb-export %.1f ms: %.2fx its time\n", dumpMs, exportMs,
              dumpMs / exportMs);

  // The duplicate test of one join notice: the robot counts the rows, then walks them for the
  // (inviter, invitee) pair. A new invitee is the common case and the worst: no row matches.
  const int kNotices = 50;
  const double cpuStart = Clock(CLOCK_PROCESS_CPUTIME_ID);
  int found = 0;
  for (int i = 0; i < kNotices; ++i) {
    store.ForEachInvitationOf(store.CountRows("邀请记录"), "邀请人7", "新人" + std::to_string(i),
                              [&](const std::string&, const std::string&, const std::string&,
                                  const std::string&) { return ++found > 0; });
  }
  std::printf("duplicate test of one join notice at %ld rows: %.2f ms of CPU (count + walk)\n",
              rows, (Clock(CLOCK_PROCESS_CPUTIME_ID) - cpuStart) * 1000 / kNotices);
  store.CloseInvitationStore();
  const double openMs = BestMs(kRuns, [&] {
    std::unique_ptr<Database> db;
    Database::Open(file, true, &db);
  });
  std::printf("open for writing (every stored row count checked): %.2f ms\n", openMs);

  const std::vector<NewIndex> two = {{u"按人", {u"邀请人", u"被邀请人"}}, {u"按群", {u"微信群"}}};
  start = Clock(CLOCK_MONOTONIC);
  if (!Fill(dir / "small.mdb", 10000, {}) || !Fill(dir / "large.mdb", big, {})) return 1;
  std::printf("(%ld rows filled in bulk in %.1f s)\n", big, Clock(CLOCK_MONOTONIC) - start);
  CompareInsertRates(dir / "small.mdb", 10000, dir / "large.mdb", big, "no index");
  const long bigIndexed = std::min(big, 100000L);
  if (!Fill(dir / "small-indexed.mdb", 10000, two) ||
      !Fill(dir / "large-indexed.mdb", bigIndexed, two))
    return 1;
  CompareInsertRates(dir / "small-indexed.mdb", 10000, dir / "large-indexed.mdb", bigIndexed,
                     "two indexes");
  std::filesystem::remove_all(dir);
  return 0;
}
