// A writer killed in the middle of inserts: after every kill the file opens, in the engine and
// in mdbtools, with every acknowledged row intact and in order, and once opened for writing
// (which repairs the stored row count) mdb-count agrees with the rows.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "storage/jet/database.h"
#include "storage/jet/new_database.h"
#include "storage/jet/text_codec.h"
#include "tests/storage/test_support.h"

namespace qunbot::jet {
namespace {

// Row i: its number, then a text that is long on every third row so that inserts keep
// starting new pages (and, past 512 pages, a new page map).
Row RowNumber(int i) {
  std::u16string filler(i % 3 == 0 ? 250 : 3, u'满');
  return {Value::Text(Utf8ToUtf16(std::to_string(i))), Value::Text(filler),
          Value::Text(filler), Value::Text(filler)};
}

// Inserts rows from `first` on, writing each number to `ackFd` once its insert returned.
[[noreturn]] void Writer(const std::filesystem::path& file, int first, int ackFd) {
  std::unique_ptr<Database> db;
  if (!Database::Open(file, true, &db).ok()) ::_exit(3);
  for (int i = first;; ++i) {
    if (!db->Append(u"邀请记录", RowNumber(i)).ok()) ::_exit(4);
    if (::write(ackFd, &i, sizeof i) != sizeof i) ::_exit(5);
  }
}

TEST(JetCrash, KilledWritersLoseNoAcknowledgedRow) {
  if (!storage_test::HaveProgram("mdb-export")) GTEST_SKIP() << "mdbtools not installed";
  storage_test::TempDir dir;
  auto file = dir / "crash.mdb";
  ASSERT_TRUE(CreateRobotDatabase(file).ok());
  std::mt19937 random(12345);
  int acknowledged = 0;  // rows 0 .. acknowledged-1 must exist
  for (int round = 0; round < 200; ++round) {
    int existing = 0;
    {
      std::unique_ptr<Database> db;
      ASSERT_TRUE(Database::Open(file, false, &db).ok()) << "round " << round;
      TableDef t;
      ASSERT_TRUE(db->FindTable(u"邀请记录", &t).ok());
      int expected = 0;
      Status s = db->Scan(t, [&](const RowId&, const Row& r) {
        EXPECT_EQ(Utf16ToUtf8(r[0].text), std::to_string(expected)) << "round " << round;
        ++expected;
        return true;
      });
      ASSERT_TRUE(s.ok()) << s.ToString();
      existing = expected;
      // At most the one insert in flight at the kill may have completed unacknowledged.
      ASSERT_GE(existing, acknowledged) << "round " << round;
      ASSERT_LE(existing, acknowledged + 1) << "round " << round;
      if (round % 20 == 0) {
        auto exported = storage_test::RunProgram(
            {"mdb-export", "-H", file.string(), Utf16ToUtf8(u"邀请记录")});
        ASSERT_EQ(exported.exitCode, 0);
        EXPECT_EQ(std::count(exported.out.begin(), exported.out.end(), '\n'), existing);
      }
    }
    {
      std::unique_ptr<Database> writer;  // opening for writing repairs the stored count
      ASSERT_TRUE(Database::Open(file, true, &writer).ok()) << "round " << round;
    }
    EXPECT_EQ(storage_test::RunProgram({"mdb-count", file.string(), Utf16ToUtf8(u"邀请记录")}).out,
              std::to_string(existing) + "\n") << "round " << round;
    acknowledged = existing;
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(pipeFds[0]);
      Writer(file, existing, pipeFds[1]);
    }
    ::close(pipeFds[1]);
    // Let it acknowledge a few rows, then kill it wherever it stands.
    int wanted = 1 + static_cast<int>(random() % 12);
    for (int got = 0, number = 0; got < wanted; ++got) {
      ASSERT_EQ(::read(pipeFds[0], &number, sizeof number), static_cast<ssize_t>(sizeof number));
      ASSERT_EQ(number, acknowledged);
      ++acknowledged;
    }
    for (int spin = static_cast<int>(random() % 20000); spin > 0; --spin) asm volatile("");
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Rows acknowledged before the kill was seen count too.
    int number = 0;
    while (::read(pipeFds[0], &number, sizeof number) == static_cast<ssize_t>(sizeof number)) {
      acknowledged = number + 1;
    }
    ::close(pipeFds[0]);
  }
}

}  // namespace
}  // namespace qunbot::jet
