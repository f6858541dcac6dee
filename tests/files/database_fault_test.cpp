// A database the engine refuses, and one the disk cannot take a row for: the fault is said naming
// the file, the file is never written, the statistics answer nothing rather than 0, and every join
// is kept (in memory and in 邀请暂存.txt) and written later, in order and once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "net/text_helpers.h"
#include "robot/files/join_backlog.h"
#include "robot/robot_context.h"
#include "robot/rules/invitations.h"
#include "robot/rules/invite_stats.h"
#include "storage/invitation_store.h"
#include "tests/files/run_folder.h"
#include "tests/files/small_disk.h"
#include "tests/robot/robot_fixture.h"
#include "tests/storage/table_readers.h"

namespace qunbot::testing {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// The rules over a real store whose kept joins have their journal in the run folder.
class DatabaseFaultTest : public RobotFixture {
 protected:
  DatabaseFaultTest() {
    context_.keptJoins.Open(JoinBacklog::JournalPath(runDir_));
    service_.members["@@g"] = {{"@a", "张三", "张三"}};
    service_.memberData["@@g"] = "张三";
  }
  Strings Rows() {
    Strings rows;
    store_.ForEachInvitation(
        [&](const std::string& a, const std::string& b, const std::string& g, const std::string&) {
          rows.push_back(a + "|" + b + "|" + g);
          return true;
        });
    return rows;
  }
};

// Each kind of file the engine refuses: named with what is wrong; the statistics send nothing;
// a join is kept and counted; the file keeps its bytes; once a good file is put back the kept join
// is written and the fault is gone.
TEST_F(DatabaseFaultTest, ARefusedFileIsSaidLeftAloneAndItsJoinsWrittenOnceMended) {
  // A database of 300 rows cut short: at a page's end (a page the maps mark is gone: a row would
  // silently disappear) and inside a page.
  const fs::path spare = runDir_ / "spare";
  MakeDatabase(spare, 300);
  const std::string whole = ReadFileBytes(DatabaseOf(spare));
  fs::remove_all(spare);
  const std::string refused = "数据库.mdb 无法使用：文件已损坏或不是 Access (Jet 4) 数据库";
  const struct {
    const char* name;
    std::string bytes;
    std::string fault;
  } cases[] = {
      {"empty", "", "数据库.mdb 是空文件（0 字节）"},
      {"not Jet 4", std::string(8192, 'x'), refused},
      {"cut short at a page", whole.substr(0, whole.size() - 4096), refused},
      {"cut short inside a page", whole.substr(0, whole.size() - 1000), refused},
  };
  for (const auto& c : cases) {
    view_.ClearRecords();
    service_.ClearCalls();
    ASSERT_TRUE(WriteFileBytes(DatabaseOf(runDir_), c.bytes));
    store_.OpenInvitationStore(runDir_);
    EXPECT_EQ(store_.Fault().rfind(c.fault, 0), 0u) << c.name << ": " << LocalToUtf8(store_.Fault());
    if (c.name[0] == 'c') {  // the engine's own words name a file cut short
      EXPECT_NE(store_.Fault().find("cut short"), std::string::npos) << LocalToUtf8(store_.Fault());
    }
    EXPECT_FALSE(store_.IsOpen());

    SendInviteQuery(Env(), Msg(Said("@a", "邀请查询")));
    SendInviteRanking(Env(), Msg(Said("@a", "邀请排行")));
    EXPECT_TRUE(service_.Calls().empty()) << c.name << ": no reply rather than 0";
    EXPECT_EQ(RecordInvitation(Env(), "张三邀请李四加入了群聊", "@@g", "群", 4, 1), "5--2")
        << c.name;
    const Strings log = view_.LogTexts();
    ASSERT_EQ(log.size(), 3u) << c.name;
    EXPECT_EQ(log[0], "群【群】的“邀请查询”未回复：邀请记录无法读取（" + store_.Fault() + "）\r\n");
    EXPECT_EQ(log[2], "微信群【群】张三邀请李四加入了群聊暂未写入数据库（" + store_.Fault() +
                          "），已暂存，数据库恢复后补记\r\n");
    EXPECT_EQ(context_.keptJoins.Size(), 1u);
    EXPECT_FALSE(store_.Recheck());
    WriteKeptJoins(context_);
    EXPECT_EQ(ReadFileBytes(DatabaseOf(runDir_)), c.bytes) << c.name << ": never written";

    PutGoodDatabaseBack(runDir_, 1);
    EXPECT_TRUE(store_.Recheck()) << c.name;
    EXPECT_EQ(store_.Fault(), "");
    WriteKeptJoins(context_);
    EXPECT_EQ(Rows(), (Strings{"邀请人0|新人0|群", "张三|李四|群"})) << c.name;
    EXPECT_EQ(view_.LogTexts().back(), "暂存的邀请已补记到数据库：写入 1 条\r\n");
    EXPECT_EQ(context_.keptJoins.Size(), 0u);
    EXPECT_FALSE(fs::exists(JoinBacklog::JournalPath(runDir_)));
    fs::remove(DatabaseOf(runDir_));
  }
}

// Kept joins keep the rule's meaning when they are written: in the order they came, a duplicate
// of an earlier kept join dropped (the same invitee twice in one notice still counts twice), a
// join already written before a turn was cut short not written again, and a join that comes after
// them written after them. They survive a restart in the journal.
TEST_F(DatabaseFaultTest, KeptJoinsAreWrittenInOrderAndOnce) {
  store_.OpenInvitationStore(runDir_);
  store_.CloseInvitationStore();  // every write refused
  EXPECT_EQ(RecordInvitation(Env(), "张三邀请甲加入了群聊", "@@g", "群", 0, 0), "1--1");
  EXPECT_EQ(RecordInvitation(Env(), "张三邀请李四加入了群聊", "@@g", "群", 1, 1), "2--2");
  EXPECT_EQ(RecordInvitation(Env(), "张三邀请李四加入了群聊", "@@g", "群", 2, 2), "3--3");
  EXPECT_EQ(RecordInvitation(Env(), "张三邀请王五、赵六、赵六加入了群聊", "@@g", "群", 3, 3),
            "6--6");
  EXPECT_EQ(context_.keptJoins.Size(), 6u);

  // A restart: the journal gives the joins back in order.
  JoinBacklog again;
  EXPECT_EQ(again.Open(JoinBacklog::JournalPath(runDir_)),
            Strings{"上次未写入数据库的邀请 6 条已从 邀请暂存.txt 读回，数据库可写时补记"});
  {
    JoinBacklog::Turn turn = again.Take();
    EXPECT_EQ(turn.Joins(), context_.keptJoins.Take().Joins());
  }

  store_.OpenInvitationStore(runDir_);
  // The first kept join was written just before a kill: its row is there already.
  const KeptJoin first = context_.keptJoins.Take().Joins().front();
  ASSERT_TRUE(store_.InsertInvitation(first.inviter, first.invitee, first.groupName, first.date));
  view_.ClearRecords();
  EXPECT_EQ(RecordInvitation(Env(), "李雷邀请韩梅梅加入了群聊", "@@g", "群", 6, 6), "7--7");
  EXPECT_EQ(Rows(), (Strings{"张三|甲|群", "张三|李四|群", "张三|王五|群", "张三|赵六|群",
                             "张三|赵六|群", "李雷|韩梅梅|群"}));
  EXPECT_EQ(view_.LogTexts(),
            (Strings{"补记时发现 微信群【群】张三邀请李四加入了群聊 为重复邀请，未记录\r\n",
                     "暂存的邀请已补记到数据库：写入 4 条，重复邀请 1 条未记录\r\n",
                     "微信群【群】李雷邀请韩梅梅加入了群聊\r\n"}));
  EXPECT_FALSE(fs::exists(JoinBacklog::JournalPath(runDir_)));
}

// The journal: a line cut short or damaged is skipped and said; no more than the bound is kept.
TEST_F(DatabaseFaultTest, TheJournalSkipsDamagedLinesAndIsBounded) {
  JoinBacklog backlog;
  const fs::path journal = runDir_ / "journal.txt";
  backlog.Open(journal);
  std::string problem;
  {
    JoinBacklog::Turn turn = backlog.Take();
    ASSERT_TRUE(turn.Keep({"甲\t乙", "丙\r\n丁\\", "群", "2016年5月3日", true}, &problem));
    ASSERT_TRUE(turn.Keep({"a", "b", "c", "d", false}, &problem));
  }
  EXPECT_EQ(problem, "");
  std::string bytes = ReadFileBytes(journal);
  ASSERT_TRUE(
      WriteFileBytes(journal, bytes.substr(0, bytes.size() - 5)));  // the last line cut short
  JoinBacklog reread;
  EXPECT_EQ(reread.Open(journal),
            (Strings{"上次未写入数据库的邀请 1 条已从 邀请暂存.txt 读回，数据库可写时补记",
                     "邀请暂存.txt 有 1 行不完整或已损坏，已跳过"}));
  EXPECT_EQ(reread.Take().Joins(),
            (std::deque<KeptJoin>{{"甲\t乙", "丙\r\n丁\\", "群", "2016年5月3日", true}}));

  JoinBacklog full;  // memory only
  JoinBacklog::Turn turn = full.Take();
  for (size_t i = 0; i < JoinBacklog::kMaxJoins; ++i)
    ASSERT_TRUE(turn.Keep({"a", "b", "c", "d"}, &problem));
  EXPECT_FALSE(turn.Keep({"a", "b", "c", "d"}, &problem));
}

// Joins refused by a full disk are kept in memory (the journal cannot be written either, which is
// said) and written when space returns, readable by mdbtools.
TEST(DatabaseFullDiskTest, JoinsRefusedOnAFullDiskAreWrittenWhenSpaceReturns) {
  SmallDisk disk(2048);
  if (!SmallDisk::Available()) GTEST_SKIP() << "no tmpfs of our own: " << SmallDisk::WhyNot();
  ASSERT_TRUE(disk.Mounted());
  MakeDatabase(disk.Dir(), 0);
  InvitationStore store;
  store.OpenInvitationStore(disk.Dir());
  ManualClock clock;
  FakeService service;
  RobotContext context;
  context.store = &store;
  context.clock = &clock;
  context.runDir = disk.Dir();
  context.keptJoins.Open(JoinBacklog::JournalPath(disk.Dir()));
  TestView view(context.model);
  std::string before;
  std::vector<std::string> invitees;
  {
    const RobotState state = context.model.Snapshot();
    const RuleEnv env{context, service, state};
    ASSERT_EQ(RecordInvitation(env, "甲邀请乙加入了群聊", "@@g", "群", 0, 0), "1--1");
    before = ReadFileBytes(DatabaseOf(disk.Dir()));
    disk.Fill();
    // Long names (a column holds 255 characters), so that the rows need pages the disk must give.
    for (int n = 0; n < 12; ++n) {
      invitees.push_back(std::to_string(n) + std::string(240, 'x'));
      RecordInvitation(env, "甲邀请" + invitees.back() + "加入了群聊", "@@g", "群", 0, 0);
    }
  }
  const size_t kept = context.keptJoins.Size();
  EXPECT_GT(kept, 0u);
  EXPECT_NE(store.Fault().find("写入数据库.mdb 失败"), std::string::npos) << store.Fault();
  const Strings log = view.LogTexts();
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "邀请暂存.txt 无法写入（No space left on "
                      "device），暂存的邀请只在内存中，程序结束前仍未写入数据库的会丢失\r\n"),
            log.end());

  disk.Free();
  WriteKeptJoins(context);
  EXPECT_EQ(store.Fault(), "");
  EXPECT_EQ(context.keptJoins.Size(), 0u);
  EXPECT_EQ(view.LogTexts().back(),
            "暂存的邀请已补记到数据库：写入 " + std::to_string(kept) + " 条\r\n");
  store.CloseInvitationStore();
  const storage_test::Rows rows =
      storage_test::ReadWithMdbExport(DatabaseOf(disk.Dir()), FromU8(u8"邀请记录"));
  ASSERT_EQ(rows.size(), 13u);
  for (size_t n = 0; n < invitees.size(); ++n)
    EXPECT_EQ(rows[n + 1][1], invitees[n]) << "in the order they came";
}

// A row no database takes (a name longer than its column holds) is said and neither kept nor
// counted, so it never holds up the joins after it.
TEST_F(DatabaseFaultTest, ARowNoDatabaseTakesIsSaidAndNotKept) {
  store_.OpenInvitationStore(runDir_);
  const std::string name(300, 'x');
  EXPECT_EQ(RecordInvitation(Env(), "甲邀请" + name + "加入了群聊", "@@g", "群", 0, 0), "0--0");
  EXPECT_EQ(context_.keptJoins.Size(), 0u);
  EXPECT_EQ(store_.Fault(), "");
  EXPECT_NE(view_.LogTexts().back().find("写入数据库失败（不接受这些数据（invalid argument"),
            std::string::npos);
  EXPECT_EQ(RecordInvitation(Env(), "甲邀请乙加入了群聊", "@@g", "群", 0, 0), "1--1");
}

}  // namespace
}  // namespace qunbot::testing
