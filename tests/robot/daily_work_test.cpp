// The operator's daily work against the simulator: answers edited through the store (patterns
// included) answered in the group and read back by mdb-export, clock-time schedules fired in their
// minute in their groups only and never late, friend requests accepted by hand, names in texts, and
// the daily backup with its retention, all on a clock that does not wait.
#include <algorithm>
#include <filesystem>

#include "net/display_text.h"
#include "net/local_clock.h"
#include "net/text_helpers.h"
#include "robot/daily/daily_work_keeper.h"
#include "robot/robot.h"
#include "robot/rules/name_placeholders.h"
#include "schedule/clock_schedule.h"
#include "schedule/date_time_format.h"
#include "tests/robot/manual_clock.h"
#include "tests/robot/sim_robot.h"
#include "tests/storage/table_readers.h"
#include "storage/jet/database.h"
#include "storage/jet/new_database.h"
#include <unistd.h>

namespace qunbot::testing {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// The tm starts value-initialized, so every field ToLocalTime leaves unset reads zero.
std::tm Local(std::time_t moment) {
  std::tm local{};
  ToLocalTime(moment, &local);
  return local;
}

// "HH:MM" of a moment, local time.
std::string ClockText(std::time_t moment) {
  const std::tm t = Local(moment);
  // "HH:MM" plus its terminating NUL fits in six of the eight bytes.
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", t.tm_hour, t.tm_min);
  return text;
}

// Every log line is searched with ContainsText, the character-aware search, not a byte search.
bool LogHas(TestView& view, const std::string& part) {
  const Strings lines = view.LogTexts();
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return ContainsText(l, part); });
}

// FillNames fills only the three known placeholders. Several new members are joined with "、", and
// names with no value read as empty. Any other brace text, even with a blank inside, stays byte
// for byte. Names go through DisplayLine, so an emoji span becomes the character itself and line
// breaks are removed.
TEST(NamePlaceholders, FilledWithShownNamesOrLeftAlone) {
  const std::string emoji = "<span class=\"emoji emoji1f389\"></span>";
  struct Case {
    const char* name;
    std::string text;
    PlaceholderNames names;
    std::string filled;
  } cases[] = {
      {"all three", "欢迎{新人}加入{群名}，感谢{邀请人}", {{"甲", "乙"}, "测试群", "老板"},
       "欢迎甲、乙加入测试群，感谢老板"},
      {"no placeholder: byte for byte", "欢迎{其他} {群 名}\r\n", {{"甲"}, "测试群", "老板"},
       "欢迎{其他} {群 名}\r\n"},
      {"unknown names read empty", "{新人}{邀请人}好", {{}, "群", ""}, "好"},
      {"names as shown: emoji, no line break", "欢迎{新人}", {{"小" + emoji + "\n王"}, "", ""},
       "欢迎" + DisplayLine("小" + emoji + "\n王")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FillNames(c.text, c.names), c.filled);
  }
  EXPECT_FALSE(ContainsText(FillNames("{新人}", {{"a\nb"}, "", ""}), "\n"));
  EXPECT_TRUE(ContainsText(FillNames("{新人}", {{emoji}, "", ""}), Utf8ToLocal(U8(u8"🎉"))));
}

// The days may be 每天, 工作日 or a list of weekday numbers. The list takes full-width commas and
// blanks, and is kept sorted and plain. An out-of-range number, an empty item or an empty text is
// refused. The time takes a full-width colon and is kept zero-padded. Hour 24, a one-digit minute
// or words are refused.
TEST(ScheduleClockTest, DaysAndTimesAreCheckedAndKeptPlain) {
  struct Case {
    std::string days, time;
    bool good;
    std::string keptDays, keptTime;
  } cases[] = {
      {"每天", "9:00", true, "每天", "09:00"},
      {"工作日", "20:30", true, "工作日", "20:30"},
      {"5, 1，3", "07：05", true, "1,3,5", "07:05"},
      {"8", "09:00", false, "", ""},
      {"1,,3", "09:00", false, "", ""},
      {"", "09:00", false, "", ""},
      {"每天", "24:00", false, "", ""},
      {"每天", "9:5", false, "", ""},
      {"每天", "九点", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.days + " " + c.time);
    int weekdays = 0, minute = 0;
    std::string days, time;
    // Each parser returns an empty text on success and the reason otherwise. Its outputs are only
    // meaningful on success.
    const std::string dayWhy = ParseScheduleDays(c.days, &weekdays, &days);
    const std::string timeWhy = ParseScheduleTime(c.time, &minute, &time);
    EXPECT_EQ(dayWhy.empty() && timeWhy.empty(), c.good) << dayWhy << timeWhy;
    if (c.good) {
      EXPECT_EQ(days + " " + time, c.keptDays + " " + c.keptTime);
    }
  }
}

// mktime with tm_isdst -1 works out daylight saving itself, so nine is Monday 09:00 local time.
// Schedule 2 runs on weekends only, 3 is switched off, and 4 runs at 09:02 on Mondays.
TEST(ScheduleClockTest, DueInItsMinuteMissedAfterAGapNeverTwice) {
  std::tm monday{};
  monday.tm_year = 2024 - 1900;
  monday.tm_mon = 4;
  monday.tm_mday = 6;  // Monday 6 May 2024
  monday.tm_hour = 9;
  monday.tm_isdst = -1;
  const std::time_t nine = std::mktime(&monday);
  const std::vector<ClockSchedule> schedules = {
      {.id = 1, .days = "每天", .time = "09:00"},
      {.id = 2, .days = "6,7", .time = "09:00"},              // weekend only
      {.id = 3, .days = "工作日", .time = "09:00", .on = false},  // off
      {.id = 4, .days = "1", .time = "09:02"},
  };
  struct Case {
    const char* name;
    std::time_t from, at;
    std::vector<int> due, missed;
  } cases[] = {
      {"in its minute", nine - 60, nine + 1, {1}, {}},
      {"a tick late by seconds", nine - 60, nine + 62, {1}, {}},
      {"after a gap: missed, not late", nine - 60, nine + 5 * 60, {}, {1, 4}},
      {"the same minute again", nine, nine + 30, {}, {}},
      {"the clock went back", nine + 600, nine + 1, {}, {}},
      {"stopped over a Sunday", nine - 86400 - 60, nine + 3 * 60, {4}, {1, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScheduleClock clock;
    clock.StartFrom(c.from);
    // Tick reports the schedules whose minute lies between the start or last tick and at. The
    // late-by-seconds case shows that a tick a few seconds into the next minute still fires.
    const ScheduleTurn turn = clock.Tick(schedules, c.at);
    std::vector<int> missed;
    for (const auto& m : turn.missed) missed.push_back(m.id);
    EXPECT_EQ(turn.due, c.due);
    EXPECT_EQ(missed, c.missed);
  }
}

TEST_F(SimRobotTest, AnswersEditedInTheStoreAreAnsweredAndReadBack) {
  // The three forms here are a *…* wildcard, a re: pattern and a plain text that must match the
  // whole question.
  ASSERT_EQ(store_.AddReply("*价格*", "九块九"), "");
  ASSERT_EQ(store_.AddReply("re:^几点", "九点开门"), "");
  ASSERT_EQ(store_.AddReply("运费", "包邮"), "");
  std::vector<ReplyRow> rows;
  ASSERT_TRUE(store_.ListReplies(&rows));
  ASSERT_EQ(rows.size(), 3u);
  // The rows come back in the order they were added, so rows[2] is 运费 and rows[1] is the re:
  // pattern.
  EXPECT_EQ(store_.ChangeReply(rows[2].id, "运费", "满百包邮"), "");
  EXPECT_EQ(store_.DeleteReply(rows[1].id), "");
  EXPECT_NE(store_.DeleteReply(rows[1].id), "");  // gone already
  // Too long for its column: said, nothing written.
  const std::string why = store_.AddReply(std::string(256, 'q'), "答");
  EXPECT_TRUE(ContainsText(why, "最多 255 个字")) << why;
  EXPECT_NE(store_.ChangeReply(rows[0].id, "价格", std::string(300, 'a')), "");

  view_.SetChecked("选择框_智能回复", true);
  for (const char* question : {"价格多少", "运费", "运费 ", "几点开门"})
    sim_->InjectText(group_, "@m1", LocalToUtf8(question), {U8(u8"小助手")});
  // Worked outcome: 价格多少 hits the wildcard, and 运费 gets the changed answer. 运费 with a trailing
  // blank misses the exact match, and 几点开门 lost its pattern, so both are kept as unanswered. All
  // four still count as handled.
  EXPECT_EQ(HandlePending(), 4);
  EXPECT_EQ(SentTexts(), (Strings{group_ + "|九块九", group_ + "|满百包邮"}));
  Strings unanswered;
  for (const UnansweredQuestion& q : context_.unanswered.List()) unanswered.push_back(q.group + "|" + q.question);
  EXPECT_EQ(unanswered, (Strings{"测试群|几点开门", "测试群|运费 "}));  // newest first

  // The store is closed first so mdb-export reads a finished file.
  store_.CloseInvitationStore();
  EXPECT_EQ(storage_test::ReadWithMdbExport(runDir_ / fs::path(u8"数据库.mdb"), LocalToUtf8("智能回复")),
            (storage_test::Rows{{LocalToUtf8("*价格*"), LocalToUtf8("九块九")},
                                {LocalToUtf8("运费"), LocalToUtf8("满百包邮")}}));
}

// The database here starts with only the 邀请记录 table. Listing replies there succeeds with none. A
// refused add creates nothing, and the table appears with the first accepted answer.
TEST(AnswersInAnOlderFile, TheTableIsMadeOnlyForTextsThatFit) {
  const fs::path run = fs::temp_directory_path() / ("qunbot-answers-" + std::to_string(::getpid()));
  fs::create_directories(run);
  const fs::path file = run / fs::path(u8"数据库.mdb");
  // Only the invitation table's column names are given.
  ASSERT_TRUE(jet::CreateDatabase(file, {{u"邀请记录", {u"邀请人", u"被邀请人", u"微信群", u"日期"}}}).ok());
  const auto tables = [&] {
    std::unique_ptr<jet::Database> db;
    std::vector<std::u16string> names;
    EXPECT_TRUE(jet::Database::Open(file, false, &db).ok());
    if (db) EXPECT_TRUE(db->UserTables(&names).ok());
    return names;
  };
  InvitationStore store;
  store.OpenInvitationStore(run);
  std::vector<ReplyRow> rows;
  EXPECT_TRUE(store.ListReplies(&rows));
  EXPECT_TRUE(rows.empty());
  EXPECT_NE(store.AddReply("问", std::string(256, 'a')), "");
  EXPECT_EQ(tables(), std::vector<std::u16string>{u"邀请记录"});  // nothing written
  EXPECT_EQ(store.AddReply("问", "答"), "");
  EXPECT_EQ(tables(), (std::vector<std::u16string>{u"邀请记录", u"智能回复"}));
  ASSERT_TRUE(store.ListReplies(&rows));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].answer, "答");
  store.CloseInvitationStore();
  std::error_code ignored;
  fs::remove_all(run, ignored);
}

// A Robot over the logged-in client, sharing this test's store, with both groups served.
class DailyRobotTest : public SimRobotTest {
 protected:
  // The Robot shares the fixture's client, store and manual clock, and both groups are served. The
  // greeting picture file is written before its name is set.
  void SetUp() override {
    SimRobotTest::SetUp();
    robot_ = std::make_unique<Robot>(
        RobotParts{.client = client_.get(), .store = &store_, .clock = &clock_, .runDir = runDir_});
    robotView_ = std::make_unique<TestView>(robot_->Model());
    robotView_->AddGroup("测试群", group_, true);
    robotView_->AddGroup("别的群", other_, true);
    robotView_->SetControlText("编辑框_好友文字", "你好{新人}");
    WriteFileBytes(runDir_ / fs::path(u8"图片/问候.JPG"), "JPEG-HELLO");
    robotView_->SetControlText("编辑框_好友图片", "问候");
  }
  void TearDown() override {
    // The robot is stopped before anything is released. robotView_ was built over robot_'s model,
    // so it is reset first.
    robot_->RequestStop();
    robot_->WaitStopped(30000);
    robotView_.reset();
    robot_.reset();
    SimRobotTest::TearDown();
  }
  // Moves the manual clock on one minute without real waiting, then fires exactly one minute tick.
  void Minute() {
    clock_.WaitFor({}, 60000);
    robot_->OnTimer(RobotTimer::kMinute);
  }
  std::unique_ptr<Robot> robot_;
  std::unique_ptr<TestView> robotView_;
};

TEST_F(DailyRobotTest, SchedulesFireInTheirMinuteInTheirGroupsOnlyAndNeverLate) {
  const std::time_t start = clock_.Now();
  DailyWorkKeeper& daily = robot_->Daily();
  int id = 0;
  // Worked timeline: the first tick at start sets the baseline, start+60 sends nothing, and
  // start+120 sends to 测试群 only. The switched-off schedule shares that minute and sends nothing.
  // The 25:00 schedule is refused and not kept, leaving three.
  ASSERT_EQ(daily.AddSchedule({.days = "每天", .time = ClockText(start + 120), .groups = {"测试群"},
                               .text = "早安{群名}"}, &id), "");
  ASSERT_EQ(daily.AddSchedule({.days = "每天", .time = ClockText(start + 120), .text = "关着的", .on = false}), "");
  ASSERT_EQ(daily.AddSchedule({.days = "每天", .time = ClockText(start + 240), .text = "错过的"}), "");
  EXPECT_NE(daily.AddSchedule({.days = "每天", .time = "25:00", .text = "坏的"}), "");
  EXPECT_EQ(daily.Schedules().size(), 3u);

  robot_->OnTimer(RobotTimer::kMinute);
  Minute();
  EXPECT_TRUE(sim_->SentTexts().empty());  // not yet
  Minute();  // its minute
  ASSERT_TRUE(robotView_->WaitFor([&] { return LogHas(*robotView_, "发送文字成功"); }, 30000));
  EXPECT_EQ(SentTexts(), Strings{group_ + "|早安测试群"});  // its group only; the one off not at all

  // Stopped (no tick) over the third one's minute: said, never sent late.
  for (int i = 0; i < 4; ++i) clock_.WaitFor({}, 60000);
  robot_->OnTimer(RobotTimer::kMinute);
  EXPECT_TRUE(LogHas(*robotView_, "已错过，不补发"));
  EXPECT_EQ(SentTexts(), Strings{group_ + "|早安测试群"});
  // Kept in 日常工作.ini: a new keeper reads the same schedules.
  DailyWorkKeeper again(runDir_);
  // The new keeper reads back the same schedules from its file.
  again.Load(clock_.Now());
  EXPECT_EQ(again.Schedules(), daily.Schedules());
}

TEST_F(DailyRobotTest, FriendRequestsAcceptedByHandGetTheGreeting) {
  // The name holds markup and a line break, so the log and the greeting must show it through
  // DisplayLine.
  const std::string name = U8(u8"坏<b>人\n") ;
  sim_->InjectFriendRequest("@stranger", name, "ticket-1", U8(u8"加我"));
  sim_->InjectFriendRequest("@other", U8(u8"路人"), "ticket-2", U8(u8"你好"));
  robot_->StartLoop();
  // The requests are only queued; nothing is accepted until answered by hand.
  ASSERT_TRUE(robotView_->WaitFor([&] { return robot_->Context().friendRequests.List().size() == 2; }, 30000));
  robot_->StopLoop();
  const std::vector<PendingFriendRequest> requests = robot_->Context().friendRequests.List();
  EXPECT_EQ(requests[0].text, "加我");
  EXPECT_TRUE(sim_->AcceptedFriends().empty());
  EXPECT_TRUE(LogHas(*robotView_, "来自[" + DisplayLine(Utf8ToLocal(name)) + "]的加好友申请（加我），未自动同意，等待处理"));

  // Answering false drops the request without accepting it. A second answer to the same request
  // returns false.
  EXPECT_TRUE(robot_->AnswerFriendRequest(requests[1].id, false));  // ignored
  EXPECT_TRUE(robot_->AnswerFriendRequest(requests[0].id, true));
  EXPECT_FALSE(robot_->AnswerFriendRequest(requests[0].id, true));  // answered already
  ASSERT_TRUE(robotView_->WaitFor([&] { return !sim_->SentTexts().empty(); }, 30000));
  ASSERT_EQ(sim_->AcceptedFriends().size(), 1u);
  EXPECT_EQ(sim_->AcceptedFriends()[0].ticket, "ticket-1");
  // The greeting text 你好{新人} is filled with the shown name, and only the accepted ticket's friend
  // gets it.
  EXPECT_EQ(SentTexts(), Strings{"@stranger|你好" + DisplayLine(Utf8ToLocal(name))});
  EXPECT_TRUE(robot_->Context().friendRequests.List().empty());
}

TEST_F(DailyRobotTest, DailyBackupIsCheckedThenOldCopiesGo) {
  ASSERT_TRUE(store_.InsertInvitation("甲", "乙", "测试群", "2016年5月3日"));
  const fs::path folder = runDir_ / fs::path(u8"数据库备份");
  ASSERT_FALSE(fs::exists(folder));
  const std::time_t now = clock_.Now();
  // The backup is set to start + 60 and keeps 30 days of copies. A time like 4点 is refused.
  ASSERT_EQ(robot_->Daily().SetBackup({.time = ClockText(now + 60), .keepDays = 30}), "");
  EXPECT_NE(robot_->Daily().SetBackup({.time = "4点", .keepDays = 30}), "");
  robot_->OnTimer(RobotTimer::kMinute);  // not its minute
  ASSERT_TRUE(fs::create_directories(folder));
  const auto old = [&](std::time_t moment) {
    const std::string name = LocalToUtf8(DateTimeStamp(Local(moment)) + "数据库.mdb");
    const fs::path file = folder / fs::path(std::u8string(name.begin(), name.end()));
    WriteFileBytes(file, "old copy");
    return file;
  };
  // Old copies are named with the same DateTimeStamp form as real ones: one 40 days old and one 20
  // days old. A text file that is not a copy sits alongside them.
  const fs::path tooOld = old(now - 40 * 86400), recent = old(now - 20 * 86400);
  WriteFileBytes(folder / fs::path(u8"说明.txt"), "kept");

  Minute();
  ASSERT_TRUE(robotView_->WaitFor([&] { return LogHas(*robotView_, "每日备份：数据库备份 里现有"); }, 30000));
  const std::string name = LocalToUtf8(DateTimeStamp(Local(clock_.Now())) + "数据库.mdb");
  const fs::path copy = folder / fs::path(std::u8string(name.begin(), name.end()));
  ASSERT_TRUE(fs::exists(copy));
  EXPECT_EQ(storage_test::ReadWithMdbExport(copy, LocalToUtf8("邀请记录")),
            (storage_test::Rows{{LocalToUtf8("甲"), LocalToUtf8("乙"), LocalToUtf8("测试群"),
                                 LocalToUtf8("2016年5月3日")}}));
  // Only copies older than the 30 days go. The 20-day copy and the unrelated file stay.
  EXPECT_FALSE(fs::exists(tooOld));
  EXPECT_TRUE(fs::exists(recent));
  EXPECT_TRUE(fs::exists(folder / fs::path(u8"说明.txt")));
  EXPECT_TRUE(LogHas(*robotView_, "删除 30 天前的备份"));

  // Once a day: the next minute makes none.
  const size_t files = std::distance(fs::directory_iterator(folder), fs::directory_iterator());
  Minute();
  EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator())), files);
}

}  // namespace
}  // namespace qunbot::testing
