// The write lock: writers in two processes (the engine and jetdb) at once lose nothing, and a
// write or a locked read that cannot get the lock fails with a clear message, changing nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <thread>

#include "storage/jet/database.h"
#include "storage/jet/file_lock.h"
#include "storage/jet/new_database.h"
#include "storage/jet/text_codec.h"
#include "tests/storage/test_support.h"

namespace qunbot::jet {
namespace {

using storage_test::RunProgram;
using storage_test::TempDir;

// Row `tag`: every third row is long, so the writers keep adding pages to the file.
Row TaggedRow(const std::string& tag, int i) {
  std::u16string filler(i % 3 == 0 ? 240 : 2, u'满');
  return {Value::Text(Utf8ToUtf16(tag)), Value::Text(filler), Value::Text(u"群"),
          Value::Text(u"日")};
}

// Forks a child that runs `work` once `go` is readable, then exits with its result.
pid_t Spawn(int go, const std::function<int()>& work) {
  pid_t pid = ::fork();
  if (pid == 0) {
    char c;
    if (::read(go, &c, 1) != 1) ::_exit(90);
    ::_exit(work());
  }
  return pid;
}

int ExitCode(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(JetLock, WritingProcessesLoseNothing) {
  TempDir dir;
  auto file = dir / "shared.mdb";
  ASSERT_TRUE(CreateRobotDatabase(file).ok());
  const std::string table = Utf16ToUtf8(u"邀请记录");
  constexpr int kEngineRows = 300, kJetdbRows = 80;
  int goPipe[2];
  ASSERT_EQ(::pipe(goPipe), 0);
  // Two engine writers open the file before anyone writes and keep it open throughout, as the
  // robot does: each of their writes must see what the others added meanwhile.
  std::vector<pid_t> writers;
  for (char tag : {'a', 'b'}) {
    writers.push_back(Spawn(goPipe[0], [&] {
      std::unique_ptr<Database> db;
      if (!Database::Open(file, true, &db).ok()) return 3;
      for (int i = 0; i < kEngineRows; ++i) {
        if (!db->Append(u"邀请记录", TaggedRow(tag + std::to_string(i), i)).ok()) return 4;
      }
      return 0;
    }));
  }
  writers.push_back(Spawn(goPipe[0], [&] {
    for (int i = 0; i < kJetdbRows; ++i) {
      std::string filler(i % 3 == 0 ? 240 : 2, 'w');
      auto out = RunProgram({storage_test::Jetdb(), "insert", file.string(), table,
                             "j" + std::to_string(i), filler, "g", "d"});
      if (out.exitCode != 0) return 5;
    }
    return 0;
  }));
  ASSERT_EQ(::write(goPipe[1], "ggg", 3), 3);
  for (pid_t pid : writers) EXPECT_EQ(ExitCode(pid), 0);

  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(file, false, &db).ok());
  TableDef t;
  ASSERT_TRUE(db->FindTable(u"邀请记录", &t).ok());
  std::map<char, int> next;
  ASSERT_TRUE(db->Scan(t, [&](const RowId&, const Row& r) {
                  std::string tag = Utf16ToUtf8(r[0].text);
                  EXPECT_EQ(tag.substr(1), std::to_string(next[tag[0]]++))
                      << "each writer's rows in its order";
                  return true;
                }).ok());
  EXPECT_EQ(next, (std::map<char, int>{{'a', kEngineRows}, {'b', kEngineRows}, {'j', kJetdbRows}}));
  const int total = 2 * kEngineRows + kJetdbRows;
  EXPECT_EQ(t.rowCount, static_cast<uint32_t>(total));
  if (storage_test::HaveProgram("mdb-count")) {
    EXPECT_EQ(RunProgram({"mdb-count", file.string(), table}).out, std::to_string(total) + "\n");
    auto exported = RunProgram({"mdb-export", "-H", file.string(), table});
    EXPECT_EQ(std::count(exported.out.begin(), exported.out.end(), '\n'), total);
  }
}

TEST(JetLock, WhatCannotGetTheLockFailsClearlyAndChangesNothing) {
  TempDir dir;
  auto file = dir / "held.mdb";
  ASSERT_TRUE(CreateRobotDatabase(file).ok());
  struct Case {
    LockKind held;
    bool write;  // an append, or else a locked read
    bool busy;
  };
  const Case cases[] = {
      {LockKind::kExclusive, true, true},
      {LockKind::kExclusive, false, true},
      {LockKind::kShared, true, true},
      {LockKind::kShared, false, false},
  };
  for (const Case& c : cases) {
    std::string what = c.held == LockKind::kExclusive ? "writer" : "reader";
    what += c.write ? " holds the lock, append" : " holds the lock, read";
    // Another program's hold on the file: its own open file description.
    int other = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_TRUE(AcquireFileLock(other, c.held, 0).ok()) << what;
    std::unique_ptr<Database> db;
    ASSERT_TRUE(Database::Open(file, true, &db).ok());
    db->SetLockTimeout(100);
    FileLockGuard guard;
    Status s = c.write ? db->Append(u"邀请记录", TaggedRow("x", 1))
                       : db->HoldLock(LockKind::kShared, &guard);
    guard.Release();
    if (c.busy) {
      EXPECT_EQ(s.code(), Status::Code::kBusy) << what << ": " << s.ToString();
      EXPECT_NE(s.ToString().find("another program kept the database locked for 0.1 s"),
                std::string::npos)
          << s.ToString();
      EXPECT_NE(s.ToString().find(file.string()), std::string::npos) << s.ToString();
    } else {
      EXPECT_TRUE(s.ok()) << what << ": " << s.ToString();
    }
    ::close(other);  // the other program ends: the lock is free again
    uint64_t rows = 0;
    TableDef t;
    ASSERT_TRUE(db->FindTable(u"邀请记录", &t).ok());
    ASSERT_TRUE(db->CountRows(t, &rows).ok());
    EXPECT_EQ(rows, 0u) << what;
    ASSERT_TRUE(db->Append(u"邀请记录", TaggedRow("y", 1)).ok()) << what;
    std::vector<RowId> all;
    db->Scan(t, [&](const RowId& id, const Row&) {
      all.push_back(id);
      return true;
    });
    ASSERT_TRUE(db->Delete(u"邀请记录", all).ok()) << what;
  }
}

// Another program's append half-way: its page map already names the page it is about to write
// past the end of the file. An open at that moment is not a file cut short: it waits for the
// writer's lock and then finds the file whole.
TEST(JetLock, AnOpenDuringAnotherWritersAppendIsNoCutFile) {
  TempDir dir;
  auto file = dir / "busy.mdb";
  ASSERT_TRUE(CreateRobotDatabase(file).ok());
  const std::string before = storage_test::FileBytes(file);
  {
    std::unique_ptr<Database> db;
    ASSERT_TRUE(Database::Open(file, true, &db).ok());
    for (int i = 0; storage_test::FileBytes(file).size() == before.size(); ++i)
      ASSERT_TRUE(db->Append(u"邀请记录", TaggedRow("x", i)).ok());
  }
  const std::string after = storage_test::FileBytes(file);
  const std::string halfWay = after.substr(0, after.size() - kPageSize);

  int other = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_TRUE(AcquireFileLock(other, LockKind::kExclusive, 0).ok());
  ASSERT_EQ(::ftruncate(other, 0), 0);
  ASSERT_EQ(::pwrite(other, halfWay.data(), halfWay.size(), 0), static_cast<ssize_t>(halfWay.size()));
  std::unique_ptr<Database> db;
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the writer at work
    ASSERT_EQ(::pwrite(other, after.data() + halfWay.size(), kPageSize, halfWay.size()),
              static_cast<ssize_t>(kPageSize));
    ::close(other);  // done: the lock is let go
  });
  const Status opened = Database::Open(file, true, &db);
  writer.join();
  ASSERT_TRUE(opened.ok()) << opened.ToString();
  uint64_t rows = 0;
  TableDef t;
  ASSERT_TRUE(db->FindTable(u"邀请记录", &t).ok());
  EXPECT_TRUE(db->CountRows(t, &rows).ok());
  EXPECT_GT(rows, 0u);
}

}  // namespace
}  // namespace qunbot::jet
