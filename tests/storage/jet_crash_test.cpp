// A writer killed in the middle of inserts: after every kill the file opens, in the engine and
// in mdbtools, with every acknowledged row intact and in order, and once opened for writing
// (which repairs the stored row count) mdb-count agrees with the rows. On a table with indexes,
// killed amid appends and deletes whose index pages split and empty, the reopened file's indexes
// are exact again.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <set>

#include "storage/jet/database.h"
#include "storage/jet/new_database.h"
#include "storage/jet/text_codec.h"
#include "tests/storage/index_check.h"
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

// Runs `writer` in a child process that writes each operation's number (from `acknowledged`
// on, one by one) to a pipe once done, lets it acknowledge 1 to 12 operations, kills it wherever
// it stands and returns the number of operations acknowledged in all, those seen after the kill
// included.
int RunAndKill(const std::function<void(int ackFd)>& writer, int acknowledged, std::mt19937& random) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    writer(pipeFds[1]);
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  int wanted = 1 + static_cast<int>(random() % 12);
  for (int got = 0, number = 0; got < wanted; ++got) {
    if (::read(pipeFds[0], &number, sizeof number) != static_cast<ssize_t>(sizeof number) ||
        number != acknowledged) {
      break;  // the writer stopped, or acknowledged out of order: the caller sees it fall short
    }
    acknowledged = number + 1;
  }
  for (int spin = static_cast<int>(random() % 20000); spin > 0; --spin) asm volatile("");
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  int number = 0;
  while (::read(pipeFds[0], &number, sizeof number) == static_cast<ssize_t>(sizeof number)) {
    if (number == acknowledged) acknowledged = number + 1;
  }
  ::close(pipeFds[0]);
  return acknowledged;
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
    acknowledged = RunAndKill([&](int ackFd) { Writer(file, existing, ackFd); }, existing, random);
    ASSERT_GT(acknowledged, existing) << "round " << round << ": the writer stopped on its own";
  }
}

// Operation i on the Customers copy: every fourth one first deletes the row of operation i - 2,
// then each appends customer i, whose long Chinese name keeps index pages splitting.
std::u16string CustomerId(int i) {
  std::u16string id = u"9";  // no Northwind customer has a digit in its id
  for (int k = 0; k < 4; ++k, i /= 26) id += static_cast<char16_t>(u'A' + i % 26);
  return id;
}
bool DeletedBy(int op) { return op % 4 == 3; }

TEST(JetCrash, KilledIndexWritersLeaveExactIndexes) {
  if (!storage_test::HaveProgram("mdb-count")) GTEST_SKIP() << "mdbtools not installed";
  if (storage_test::FixtureDir().empty()) GTEST_SKIP() << "shared Jet 4 fixtures not present";
  storage_test::TempDir dir;
  auto file = dir / "customers.mdb";
  std::filesystem::copy_file(storage_test::FixtureDir() / "Northwind.mdb", file);
  std::mt19937 random(54321);
  int acknowledged = 0;
  for (int round = 0; round < 100; ++round) {
    std::set<std::u16string> present;
    size_t rows = 0;
    {
      std::unique_ptr<Database> db;  // opening for writing repairs the count and the indexes
      ASSERT_TRUE(Database::Open(file, true, &db).ok()) << "round " << round;
      TableDef t;
      ASSERT_TRUE(db->FindTable(u"Customers", &t).ok());
      ASSERT_TRUE(db->Scan(t, [&](const RowId&, const Row& r) {
                    ++rows;
                    if (r[0].text[0] == u'9') present.insert(r[0].text);
                    return true;
                  }).ok());
    }
    // Done: every acknowledged operation; the one in flight may be half done or whole.
    auto expected = [](int done) {
      std::set<std::u16string> ids;
      for (int op = 0; op < done; ++op) {
        if (DeletedBy(op)) ids.erase(CustomerId(op - 2));
        ids.insert(CustomerId(op));
      }
      return ids;
    };
    std::set<std::u16string> halfDone = expected(acknowledged);
    if (DeletedBy(acknowledged)) halfDone.erase(CustomerId(acknowledged - 2));
    EXPECT_TRUE(present == expected(acknowledged) || present == halfDone ||
                present == expected(acknowledged + 1)) << "round " << round;
    const int done = present == expected(acknowledged + 1) ? acknowledged + 1 : acknowledged;
    EXPECT_EQ(storage_test::RunProgram({"mdb-count", file.string(), "Customers"}).out,
              std::to_string(rows) + "\n") << "round " << round;
    for (const std::string& m : storage_test::CheckIndexes(file).mismatches) {
      EXPECT_EQ(m.find("/Customers#"), std::string::npos) << "round " << round << ": " << m;
    }
    if (::testing::Test::HasFailure()) return;
    acknowledged = RunAndKill([&](int ackFd) {
      std::unique_ptr<Database> db;
      if (!Database::Open(file, true, &db).ok()) ::_exit(3);
      std::mt19937 names(static_cast<unsigned>(done));
      for (int op = done;; ++op) {
        TableDef t;
        if (DeletedBy(op) && db->FindTable(u"Customers", &t).ok()) {
          std::vector<RowId> gone;
          db->Scan(t, [&](const RowId& id, const Row& r) {
            if (r[0].text == CustomerId(op - 2)) gone.push_back(id);
            return true;
          });
          if (!db->Delete(u"Customers", gone).ok()) ::_exit(4);
        }
        std::u16string name;
        for (int k = 0; k < 40; ++k) name += static_cast<char16_t>(u'一' + names() % 3000);
        if (!db->AppendNamed(u"Customers", {{u"CustomerID", Value::Text(CustomerId(op))},
                                            {u"CompanyName", Value::Text(name)},
                                            {u"City", Value::Text(name.substr(0, 15))}}).ok()) {
          ::_exit(5);
        }
        if (::write(ackFd, &op, sizeof op) != sizeof op) ::_exit(6);
      }
    }, done, random);
    ASSERT_GT(acknowledged, done) << "round " << round << ": the writer stopped on its own";
  }
}

}  // namespace
}  // namespace qunbot::jet
