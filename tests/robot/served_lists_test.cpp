// What is served survives a restart: the kept groups are ticked again and the admins re-attached
// by name after a login; what cannot be found is said and kept; the running log file.
#include <fstream>

#include "net/local_clock.h"
#include "net/text_helpers.h"
#include "robot/session/reattach_served.h"
#include "robot/files/running_log.h"
#include "robot/state/served_lists.h"
#include "tests/robot/robot_fixture.h"

namespace qunbot::testing {
namespace {

using Strings = std::vector<std::string>;

class ReattachTest : public RobotFixture {
 protected:
  void SetUp() override {
    view_.AddGroup("测试群", "@@a", false);
    view_.AddGroup("别的群", "@@b", false);
    view_.AddGroup("重名群", "@@c", false);
    view_.AddGroup("重名群", "@@d", false);
    service_.members["@@a"] = {{"@boss", "老王", "老板"}, {"@x1", "甲", "同名"}, {"@x2", "乙", "同名"}};
    view_.AddAdmin("@@old", "旧的", "@stale");  // from an earlier login: replaced
  }
  std::vector<bool> Ticks() {
    std::vector<bool> ticks;
    for (const auto& row : view_.Rows("超级列表框_微信群")) ticks.push_back(row.ticked);
    return ticks;
  }
};

TEST_F(ReattachTest, KeptGroupsAndAdminsComeBackByName) {
  ServedLists kept;
  kept.groups = {"测试群", "不在了", "重名群"};
  kept.admins = {{"测试群", "老板"}, {"测试群", "走了"}, {"测试群", "同名"}, {"不在了", "某人"}, {"重名群", "谁"}};
  context_.served.SetKept(kept);
  context_.served.DetachAll();
  ReattachServedLists(context_, service_);

  EXPECT_EQ(Ticks(), (std::vector<bool>{true, false, false, false}));
  const auto admins = view_.Rows("超级列表框_管理员");
  ASSERT_EQ(admins.size(), 1u);
  EXPECT_EQ(admins[0].cells, (Strings{"1", "测试群", "@@a", "老板", "@boss"}));
  EXPECT_EQ(service_.MemberCalls(), 1);  // one member request per group

  // Gone for good: dropped. Ambiguous: kept for the operator to settle.
  const ServedLists unattached = context_.served.Unattached();
  EXPECT_EQ(unattached.groups, Strings{"重名群"});
  EXPECT_EQ(unattached.admins, (std::vector<AdminName>{{"测试群", "同名"}, {"重名群", "谁"}}));
  EXPECT_EQ(view_.LogTexts(),
            (Strings{"勾选过的群【不在了】不在群列表中，不再保留\r\n",
                     "群列表中有2个群名为【重名群】，无法确定勾选哪个，请手动勾选\r\n",
                     "管理员走了（群【测试群】）已不在群成员中，不再保留\r\n",
                     "管理员同名（群【测试群】）：名字有2名成员在用，保留到下次登录\r\n",
                     "管理员某人（群【不在了】）的群不在群列表中，不再保留\r\n",
                     "管理员谁（群【重名群】）的群名不止一个群在用，保留到下次登录\r\n",
                     "恢复勾选的群1个、管理员1名\r\n"}));
}

// A failed service keeps everything for the next login: an empty group list, or a group whose
// members could not be fetched.
TEST_F(ReattachTest, AFailedServiceForgetsNothing) {
  context_.served.SetKept({{"别的群"}, {{"别的群", "管家"}}});
  context_.served.DetachAll();
  ReattachServedLists(context_, service_);  // no members for 别的群
  EXPECT_EQ(context_.served.Unattached(), (ServedLists{{}, {{"别的群", "管家"}}}));
  EXPECT_EQ(view_.LogTexts()[0], "管理员管家（群【别的群】）：群成员没有取到，保留到下次登录\r\n");

  view_.ClearRecords();
  view_.DeleteAllRows("超级列表框_微信群");
  ReattachServedLists(context_, service_);
  EXPECT_EQ(context_.served.Unattached(), context_.served.Kept());
  EXPECT_EQ(view_.LogTexts(), Strings{"群列表是空的，勾选过的群和管理员保留到下次登录\r\n"});
}

TEST_F(ReattachTest, TwoTickedGroupsOfOneNameAreTickedAgain) {
  context_.served.SetKept({{"重名群", "重名群"}, {}});
  context_.served.DetachAll();
  ReattachServedLists(context_, service_);
  EXPECT_EQ(Ticks(), (std::vector<bool>{false, false, true, true}));
  EXPECT_TRUE(context_.served.Unattached().groups.empty());
  EXPECT_TRUE(view_.Rows("超级列表框_管理员").empty());
}

// Names in any script are matched exactly (a look-alike is not the admin), and a name's emoji in
// any form: flattened in the group list, as markup in the member reply and in what earlier
// versions kept, as the emoji itself in what this version keeps. The admin's row then holds the
// names as the service gives them now.
TEST_F(ReattachTest, NamesMatchInEveryScriptAndEitherEmojiForm) {
  view_.AddGroup("派对群emoji emoji1f389 ", "@@e", false);
  view_.AddGroup("한국群", "@@k", false);
  const std::string party = "派对群<span class=\"emoji emoji1f389\"></span>";
  const std::string zhao = "赵六<span class=\"emoji emoji1f602\"></span>";
  service_.members["@@e"] = {{"@z", "赵六", zhao}};
  service_.members["@@k"] = {{"@k2", "김민수 ", "김민수 "}, {"@k1", "김민수", "김민수"}};
  context_.served.SetKept({{party, "한국群"}, {{"派对群🎉", "赵六😂"}, {"한국群", "김민수"}}});
  context_.served.DetachAll();
  ReattachServedLists(context_, service_);
  EXPECT_EQ(Ticks(), (std::vector<bool>{false, false, false, false, true, true}));
  const auto admins = view_.Rows("超级列表框_管理员");
  ASSERT_EQ(admins.size(), 2u);
  EXPECT_EQ(admins[0].cells, (Strings{"1", "派对群emoji emoji1f389 ", "@@e", zhao, "@z"}));
  EXPECT_EQ(admins[1].cells, (Strings{"2", "한국群", "@@k", "김민수", "@k1"}));
  EXPECT_EQ(view_.LogTexts(), Strings{"恢复勾选的群2个、管理员2名\r\n"});
}

TEST(ServedListsTest, MergeKeepsWhatIsShownAndAddsWhatIsKeptButNotShown) {
  const ServedLists shown{{"甲群", "乙群"}, {{"甲群", "老板"}}};
  const ServedLists kept{{"乙群", "丙群"}, {{"甲群", "老板"}, {"丙群", "管家"}}};
  EXPECT_EQ(MergeServedLists(shown, kept),
            (ServedLists{{"甲群", "乙群", "丙群"}, {{"甲群", "老板"}, {"丙群", "管家"}}}));
}

TEST(RunningLogTest, EachLineReachesTheFileAtOnceAndAFailureIsSaidOnce) {
  const std::filesystem::path run = FreshRunDir();
  RunningLog log(run);
  EXPECT_EQ(log.Append("第一行\r\n"), "");  // 监控记录 is made
  EXPECT_EQ(log.Append("第二行\r\n"), "");
  const std::filesystem::path file = log.FileFor(ReadLocalClock().time);
  EXPECT_EQ(file.parent_path().filename(), std::filesystem::path(u8"监控记录"));
  EXPECT_EQ(ReadFileBytes(file), LocalToUtf8("第一行\r\n第二行\r\n"));
  EXPECT_EQ(log.Append("김민수€🎉\r\n"), "");  // UTF-8: nothing the log box shows is lost
  EXPECT_EQ(ReadFileBytes(file), FromU8(u8"第一行\r\n第二行\r\n김민수€🎉\r\n"));

  // The folder replaced by a file: the first failure is said, the next ones not, until it works.
  std::filesystem::remove_all(run / std::filesystem::path(u8"监控记录"));
  std::ofstream(run / std::filesystem::path(u8"监控记录")) << "x";
  const std::string said = log.Append("丢失\r\n");
  EXPECT_EQ(said.rfind("运行记录无法写入 监控记录/", 0), 0u) << said;
  EXPECT_EQ(log.Append("又丢失\r\n"), "");
  std::filesystem::remove(run / std::filesystem::path(u8"监控记录"));
  EXPECT_EQ(log.Append("恢复\r\n"), "");
  EXPECT_EQ(ReadFileBytes(file), LocalToUtf8("恢复\r\n"));
  std::filesystem::remove_all(run);
}

// A day's file an earlier version began in GB18030 is left as it is; the day's lines go on in
// UTF-8 in a file beside it. A file of UTF-8 lines (this version's, or one of plain ASCII) is
// continued.
TEST(RunningLogTest, ADayBegunInGb18030GoesOnInAUtf8FileBeside) {
  struct Case {
    const char* what;
    std::string before;  // the day's file as found ("" : none)
    bool beside;
  } cases[] = {
      {"none yet", "", false},
      {"an earlier version's lines", "2026年1月1日0时00分00秒 旧的一行\r\n半", true},
      {"UTF-8 lines", FromU8(u8"2026年1月1日0时00分00秒 新的一行\r\n"), false},
      {"ASCII lines only", "abc\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path run = FreshRunDir();
    RunningLog log(run);
    const std::filesystem::path day = log.FileFor(ReadLocalClock().time);
    if (!c.before.empty()) {
      std::filesystem::create_directories(day.parent_path());
      std::ofstream(day, std::ios::binary) << c.before;
    }
    EXPECT_EQ(log.Append("群【测试群🎉】\r\n"), "");
    EXPECT_EQ(log.Append("第二行\r\n"), "");
    const std::string lines = FromU8(u8"群【测试群🎉】\r\n第二行\r\n");
    if (c.beside) {
      EXPECT_EQ(ReadFileBytes(day), c.before);  // untouched
      EXPECT_EQ(ReadFileBytes(log.Utf8FileFor(ReadLocalClock().time)), lines);
    } else {
      EXPECT_EQ(ReadFileBytes(day), c.before + lines);
      EXPECT_FALSE(std::filesystem::exists(log.Utf8FileFor(ReadLocalClock().time)));
    }
    std::filesystem::remove_all(run);
  }
}

}  // namespace
}  // namespace qunbot::testing
