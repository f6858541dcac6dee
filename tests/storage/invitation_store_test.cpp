// The invitation store over a real file: first start, walks, inserts and deletes, and files
// written by other tools. Texts here are local text like every text of the core.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>
#include <tuple>

#include "storage/invitation_store.h"
#include "storage/jet/database.h"
#include "storage/jet/new_database.h"
#include "storage/jet/text_codec.h"
#include "tests/storage/table_readers.h"
#include "tests/storage/test_support.h"

namespace qunbot {
namespace {

using storage_test::TempDir;

struct Recorder {
  std::vector<std::string> notices, logs;
  StoreReporter Reporter() {
    return {[this](const std::string& t) { notices.push_back(t); },
            [this](const std::string& l) { logs.push_back(l); }};
  }
};

std::filesystem::path DatabaseFile(const TempDir& dir) {
  return dir.path() / std::filesystem::path(u8"数据库.mdb");
}

using Invitation = std::vector<std::string>;

std::vector<Invitation> AllInvitations(InvitationStore& store, int n = -1) {
  std::vector<Invitation> rows;
  auto visit = [&](const std::string& a, const std::string& b, const std::string& c,
                   const std::string& d) {
    rows.push_back({a, b, c, d});
    return true;
  };
  if (n < 0) {
    store.ForEachInvitation(visit);
  } else {
    store.ForEachInvitation(n, visit);
  }
  return rows;
}

TEST(InvitationStore, FirstStartCreatesTheFileOnce) {
  TempDir dir;
  Recorder first;
  {
    InvitationStore store(first.Reporter());
    store.OpenInvitationStore(dir.path());
    EXPECT_TRUE(store.IsOpen());
    EXPECT_EQ(store.CountRows("邀请记录"), 0);
    EXPECT_EQ(store.CountRows("智能回复"), 0);
    store.CloseInvitationStore();
    EXPECT_FALSE(store.IsOpen());
  }
  EXPECT_EQ(first.notices, std::vector<std::string>{"建立数据库"});
  ASSERT_EQ(first.logs.size(), 1u);
  EXPECT_NE(first.logs[0].find("日"), std::string::npos);
  EXPECT_EQ(first.logs[0].substr(first.logs[0].size() - std::string("初次建立数据库\r\n").size()),
            "初次建立数据库\r\n");
  EXPECT_TRUE(std::filesystem::exists(DatabaseFile(dir)));

  Recorder second;
  InvitationStore store(second.Reporter());
  store.OpenInvitationStore(dir.path());
  EXPECT_TRUE(store.IsOpen());
  EXPECT_TRUE(second.notices.empty());
  EXPECT_TRUE(second.logs.empty());
}

TEST(InvitationStore, StoresNamesAsReceivedAndDeletesPerGroup) {
  TempDir dir;
  InvitationStore store;
  store.OpenInvitationStore(dir.path());
  const std::vector<Invitation> rows = {
      {"张三", "李四", "甲群", "2016年5月9日8时5分3秒"},
      {"O'Neil", "王'五", "乙群", "2016年5月9日8时6分"},
      {"张三", "赵六", "乙群", "2016年5月10日"},
      {"张三", "钱七", "甲群", ""},
      {"", "", "", ""},
  };
  for (const auto& r : rows) EXPECT_TRUE(store.InsertInvitation(r[0], r[1], r[2], r[3]));
  EXPECT_EQ(store.CountRows("邀请记录"), 5);
  EXPECT_EQ(AllInvitations(store), rows);
  EXPECT_EQ(store.ReadRow("邀请记录", 1), rows[1]);
  EXPECT_TRUE(store.ReadRow("邀请记录", 5).empty());
  EXPECT_TRUE(store.ReadRow("邀请记录", -1).empty());
  EXPECT_TRUE(store.ReadRow("没有这个表", 0).empty());

  store.DeleteInvitationsOf("张三", "甲群");
  store.DeleteInvitationsOf("O'Neil' OR '1'='1", "乙群");  // matches nothing
  EXPECT_EQ(AllInvitations(store), (std::vector<Invitation>{rows[1], rows[2], rows[4]}));

  // Closed, an insert says it was not stored; reopened, the rows are still there.
  store.CloseInvitationStore();
  EXPECT_FALSE(store.InsertInvitation("甲", "乙", "群", "日"));
  store.OpenInvitationStore(dir.path());
  EXPECT_EQ(AllInvitations(store), (std::vector<Invitation>{rows[1], rows[2], rows[4]}));
}

TEST(InvitationStore, WalksStopCountAndLimit) {
  TempDir dir;
  InvitationStore store;
  store.OpenInvitationStore(dir.path());
  EXPECT_TRUE(AllInvitations(store).empty());
  for (int i = 0; i < 5; ++i) store.InsertInvitation("甲" + std::to_string(i), "乙", "群", "日");
  struct Case {
    int n;
    int stopAfter;
    int expected;
  };
  for (const Case& c : {Case{-1, 99, 5}, Case{3, 99, 3}, Case{0, 99, 0}, Case{9, 99, 5},
                        Case{-1, 2, 2}, Case{4, 1, 1}}) {
    int visited = 0;
    auto visit = [&](const std::string& a, const std::string&, const std::string&,
                     const std::string&) {
      EXPECT_EQ(a, "甲" + std::to_string(visited));
      return ++visited < c.stopAfter;
    };
    if (c.n < 0) {
      store.ForEachInvitation(visit);
    } else {
      store.ForEachInvitation(c.n, visit);
    }
    EXPECT_EQ(visited, c.expected) << "n=" << c.n << " stop=" << c.stopAfter;
  }
  // A count taken before inserts bounds the later walk.
  int counted = store.CountRows("邀请记录");
  store.InsertInvitation("新", "新", "群", "日");
  EXPECT_EQ(AllInvitations(store, counted).size(), 5u);
}

TEST(InvitationStore, ClosedOrUnopenableStoreFailsQuietly) {
  TempDir dir;
  std::filesystem::create_directory(DatabaseFile(dir));  // a folder where the file should be
  Recorder recorder;
  InvitationStore store(recorder.Reporter());
  store.OpenInvitationStore(dir.path());
  EXPECT_FALSE(store.IsOpen());
  EXPECT_TRUE(recorder.notices.empty());
  store.InsertInvitation("a", "b", "c", "d");
  store.DeleteInvitationsOf("a", "c");
  EXPECT_EQ(store.CountRows("邀请记录"), 0);
  EXPECT_TRUE(AllInvitations(store).empty());
  int replies = 0;
  store.ForEachReply([&](const std::string&, const std::string&) { return ++replies > 0; });
  EXPECT_EQ(replies, 0);
  // A run folder that cannot hold the file: the notice is shown, nothing is logged as made.
  Recorder missing;
  InvitationStore elsewhere(missing.Reporter());
  elsewhere.OpenInvitationStore(dir.path() / "no-such-folder");
  EXPECT_FALSE(elsewhere.IsOpen());
  EXPECT_EQ(missing.notices.size(), 1u);
  EXPECT_TRUE(missing.logs.empty());
}

TEST(InvitationStore, ReadsRepliesEnteredByOtherTools) {
  TempDir dir;
  ASSERT_TRUE(jet::CreateRobotDatabase(DatabaseFile(dir)).ok());
  {
    std::unique_ptr<jet::Database> db;
    ASSERT_TRUE(jet::Database::Open(DatabaseFile(dir), true, &db).ok());
    ASSERT_TRUE(db->Append(u"智能回复", {jet::Value::Text(u"你好"), jet::Value::Text(u"您好！")}).ok());
    ASSERT_TRUE(db->Append(u"智能回复", {jet::Value::Text(u"规则"), jet::Value::Null()}).ok());
  }
  auto bytes = [&] {
    std::ifstream in(DatabaseFile(dir), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::string before = bytes();
  Recorder recorder;
  InvitationStore store(recorder.Reporter());
  store.OpenInvitationStore(dir.path());
  EXPECT_TRUE(recorder.notices.empty());
  std::vector<std::pair<std::string, std::string>> replies;
  store.ForEachReply([&](const std::string& q, const std::string& a) {
    replies.emplace_back(q, a);
    return true;
  });
  EXPECT_EQ(replies, (std::vector<std::pair<std::string, std::string>>{{"你好", "您好！"}, {"规则", ""}}));
  EXPECT_EQ(store.CountRows("邀请记录"), 0);
  store.CloseInvitationStore();
  EXPECT_TRUE(bytes() == before) << "reading must leave the file as it was";
}

TEST(InvitationStore, OneOperationAtATimeAcrossThreads) {
  TempDir dir;
  InvitationStore store;
  store.OpenInvitationStore(dir.path());
  std::thread writer([&] {
    for (int i = 0; i < 50; ++i) store.InsertInvitation("w", std::to_string(i), "g", "d");
  });
  for (int i = 0; i < 50; ++i) {
    int seen = 0;
    store.ForEachInvitation([&](const std::string& a, const std::string& b, const std::string&,
                                const std::string&) {
      EXPECT_EQ(a, "w");
      EXPECT_EQ(b, std::to_string(seen++));
      return true;
    });
  }
  writer.join();
  EXPECT_EQ(store.CountRows("邀请记录"), 50);
}

// A 邀请记录 an operator rebuilt with its columns in another order and a column of his own:
// rows go to the columns by name, read back by name, and other readers see them in place.
TEST(InvitationStore, FindsColumnsByName) {
  TempDir dir;
  ASSERT_TRUE(jet::CreateDatabase(DatabaseFile(dir), {{u"邀请记录", {u"日期", u"备注", u"微信群", u"被邀请人", u"邀请人"}},
                                                      {u"智能回复", {u"答案", u"问题"}}}).ok());
  InvitationStore store;
  store.OpenInvitationStore(dir.path());
  ASSERT_TRUE(store.InsertInvitation("张三", "李四", "甲群", "2016年5月9日"));
  ASSERT_TRUE(store.InsertInvitation("王五", "赵六", "乙群", "2016年5月10日"));
  EXPECT_EQ(AllInvitations(store), (std::vector<Invitation>{{"张三", "李四", "甲群", "2016年5月9日"},
                                                           {"王五", "赵六", "乙群", "2016年5月10日"}}));
  // The file's own column order, with null in the column the store does not know.
  EXPECT_EQ(store.ReadRow("邀请记录", 0), (std::vector<std::string>{"2016年5月9日", "", "甲群", "李四", "张三"}));
  if (storage_test::HaveProgram("mdb-export")) {
    auto out = storage_test::RunProgram({"mdb-export", "-H", "-d", "|", "-Q", DatabaseFile(dir).string(),
                                         jet::Utf16ToUtf8(u"邀请记录")});
    EXPECT_EQ(out.out, jet::Utf16ToUtf8(u"2016年5月9日||甲群|李四|张三\n2016年5月10日||乙群|赵六|王五\n"));
  }
  store.DeleteInvitationsOf("张三", "甲群");
  EXPECT_EQ(AllInvitations(store), (std::vector<Invitation>{{"王五", "赵六", "乙群", "2016年5月10日"}}));
}

// Every character is stored as its exact UTF-16 and read back as it came: by the store, by
// mdb-export and by mdb-reader; names that differ in one character stay apart. The service's
// emoji markup is stored as the emoji it names (the one shown form of a name), and the name in
// its markup form still finds its row.
TEST(InvitationStore, KeepsEveryCharacterExactly) {
  const std::vector<std::u16string> names = {
      u"김민수", u"이영희", u"김민수 ", u"Zoë·李", u"赵六<span class=\"emoji emoji1f389\"></span>",
      u"𠀀字😀", u"𠂇", u"€5", u"群友"};
  std::vector<std::u16string> stored = names;
  stored[4] = u"赵六🎉";
  TempDir dir;
  InvitationStore store;
  store.OpenInvitationStore(dir.path());
  std::vector<Invitation> local;
  storage_test::Rows utf8;
  for (size_t i = 0; i < names.size(); ++i) {
    const size_t next = (i + 1) % names.size();
    local.push_back({Utf16ToLocal(stored[i]), Utf16ToLocal(stored[next]), "测试群", "2016年5月9日"});
    utf8.push_back({jet::Utf16ToUtf8(stored[i]), jet::Utf16ToUtf8(stored[next]), jet::Utf16ToUtf8(u"测试群"),
                    jet::Utf16ToUtf8(u"2016年5月9日")});
    ASSERT_TRUE(store.InsertInvitation(Utf16ToLocal(names[i]), Utf16ToLocal(names[next]), local[i][2], local[i][3]));
  }
  EXPECT_EQ(AllInvitations(store), local);
  EXPECT_EQ(storage_test::ReadAll(DatabaseFile(dir), u"邀请记录"), utf8);
  EXPECT_EQ(storage_test::ReadWithMdbExport(DatabaseFile(dir), jet::Utf16ToUtf8(u"邀请记录")),
            storage_test::AsMdbExportShows(utf8));
  EXPECT_EQ(storage_test::ReadWithMdbReader(DatabaseFile(dir), jet::Utf16ToUtf8(u"邀请记录")), utf8);
  for (const Invitation& row : local) {
    std::vector<Invitation> found;
    store.ForEachInvitationOf(99, row[0], row[1], [&](const std::string& a, const std::string& b,
                                                      const std::string& g, const std::string& d) {
      found.push_back({a, b, g, d});
      return true;
    });
    EXPECT_EQ(found, std::vector<Invitation>{row}) << LocalToUtf8(row[0]);
  }
  int markupFound = 0;
  store.ForEachInvitationOf(99, Utf16ToLocal(names[4]), Utf16ToLocal(names[5]),
                            [&](const std::string&, const std::string&, const std::string&, const std::string&) {
                              ++markupFound;
                              return true;
                            });
  EXPECT_EQ(markupFound, 1);
  store.DeleteInvitationsOf(Utf16ToLocal(u"김민수"), "测试群");
  EXPECT_EQ(store.CountRows("邀请记录"), static_cast<int>(names.size()) - 1);
  EXPECT_EQ(AllInvitations(store).front()[0], Utf16ToLocal(u"이영희"));
}

// Rows an earlier version wrote with the service's emoji markup (the group list's flattened form,
// the member reply's <span> form) and this version's rows (the emoji itself) are one group and one
// person to the ranking's walk, the duplicate test's walk and the deletion, whichever markup form
// asks.
TEST(InvitationStore, NamesMatchInEveryFormEarlierVersionsStored) {
  TempDir dir;
  InvitationStore store;
  store.OpenInvitationStore(dir.path());
  const std::u16string flat = u"派对群emoji emoji1f389 ", span = u"派对群<span class=\"emoji emoji1f389\"></span>";
  const std::u16string boss = u"老板<span class=\"emoji emoji1f602\"></span>";
  {
    std::unique_ptr<jet::Database> earlier;  // as an earlier version wrote them
    ASSERT_TRUE(jet::Database::Open(DatabaseFile(dir), true, &earlier).ok());
    for (const auto& [inviter, invitee, group] : {std::tuple{boss, u"甲", flat}, {u"老板emoji emoji1f602 ", u"乙", span},
                                                  {boss, u"丙", u"别的群"}}) {
      ASSERT_TRUE(earlier->AppendNamed(u"邀请记录", {{u"邀请人", jet::Value::Text(inviter)},
                                                    {u"被邀请人", jet::Value::Text(invitee)},
                                                    {u"微信群", jet::Value::Text(group)}}).ok());
    }
  }
  ASSERT_TRUE(store.InsertInvitation(Utf16ToLocal(boss), Utf16ToLocal(u"丁"), Utf16ToLocal(span), "d"));
  EXPECT_EQ(store.ReadRow("邀请记录", 3)[2], Utf16ToLocal(u"派对群🎉"));  // written shown
  // Asked as the service names it (the robot's names come from it), in either markup form.
  for (const std::u16string& asked : {flat, span}) {
    SCOPED_TRACE(jet::Utf16ToUtf8(asked));
    std::vector<std::string> invitees;
    store.ForEachInvitationIn(Utf16ToLocal(asked), [&](const std::string&, const std::string& invitee) {
      invitees.push_back(invitee);
      return true;
    });
    EXPECT_EQ(invitees, (std::vector<std::string>{"甲", "乙", "丁"}));
  }
  int found = 0;
  store.ForEachInvitationOf(99, Utf16ToLocal(u"老板emoji emoji1f602 "), Utf16ToLocal(u"甲"),
                            [&](const std::string&, const std::string&, const std::string&, const std::string&) {
                              ++found;
                              return true;
                            });
  EXPECT_EQ(found, 1);
  store.DeleteInvitationsOf(Utf16ToLocal(boss), Utf16ToLocal(flat));
  EXPECT_EQ(AllInvitations(store).size(), 1u);  // only the other group's row stays
  EXPECT_EQ(AllInvitations(store).front()[2], Utf16ToLocal(u"别的群"));
}

// The duplicate test's walk visits exactly the rows a full walk would pick out.
TEST(InvitationStore, WalkOfOneInviterAndInviteeMatchesTheFullWalk) {
  TempDir dir;
  InvitationStore store;
  store.OpenInvitationStore(dir.path());
  const std::vector<Invitation> rows = {
      {"张三", "李四", "甲群", "1"}, {"张三", "李四五", "甲群", "2"}, {"张三", "李四", "乙群", "3"},
      {"张", "三李四", "甲群", "4"}, {"O'Neil", "?", "甲群", "5"},    {"张三", "李四", "甲群", "6"},
      {"", "", "", "7"},
  };
  for (const auto& r : rows) ASSERT_TRUE(store.InsertInvitation(r[0], r[1], r[2], r[3]));
  // Another program writes names with lone surrogates, which read as "?" (and compare so), and
  // a character beyond the BMP.
  {
    std::unique_ptr<jet::Database> other;
    ASSERT_TRUE(jet::Database::Open(DatabaseFile(dir), true, &other).ok());
    for (const std::u16string& name : {std::u16string(u"\U0001F600"), std::u16string(1, char16_t(0xD83D)),
                                       std::u16string(u"a") + char16_t(0xDC00) + u"b"}) {
      ASSERT_TRUE(other->AppendNamed(u"邀请记录", {{u"邀请人", jet::Value::Text(u"张三")},
                                                  {u"被邀请人", jet::Value::Text(name)}}).ok());
    }
  }
  struct Case {
    std::string inviter, invitee;
    int n;
  };
  for (const Case& c : {Case{"张三", "李四", 99}, Case{"张三", "李四", 3}, Case{"张", "三李四", 99},
                        Case{"O'Neil", "?", 99}, Case{"", "", 99}, Case{"张三", "李", 99},
                        Case{"张三", "李四", 0}, Case{"张三", "??", 99}, Case{"张三", "?", 99},
                        Case{"张三", "a?b", 99}, Case{"张三", Utf16ToLocal(u"\U0001F600"), 99}}) {
    std::vector<Invitation> expected, got;
    int seen = 0;
    store.ForEachInvitation([&](const std::string& a, const std::string& b, const std::string& g,
                                const std::string& d) {
      if (seen++ < c.n && a == c.inviter && b == c.invitee) expected.push_back({a, b, g, d});
      return true;
    });
    store.ForEachInvitationOf(c.n, c.inviter, c.invitee,
                              [&](const std::string& a, const std::string& b, const std::string& g,
                                  const std::string& d) {
                                got.push_back({a, b, g, d});
                                return true;
                              });
    EXPECT_EQ(got, expected) << c.inviter << "/" << c.invitee << " n=" << c.n;
  }
  int visited = 0;
  store.ForEachInvitationOf(99, "张三", "李四", [&](const std::string&, const std::string&,
                                                  const std::string&, const std::string&) {
    return ++visited < 2;
  });
  EXPECT_EQ(visited, 2) << "the visitor stops the walk";
}

}  // namespace
}  // namespace qunbot
