// The daily work's calls of the web console over HTTP with a real robot (a scripted service, a real
// store): an answer added here is answered in the group and read back by mdb-export; bad input is
// refused with its reason and writes nothing; schedules and friend requests through the API; the
// method and token checks of the new paths.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <random>

#include "console/console_server.h"
#include "net/local_text_codec.h"
#include "net/text_helpers.h"
#include "robot/daily/daily_work_keeper.h"
#include "robot/robot.h"
#include "robot/rules/group_dispatch.h"
#include "storage/invitation_store.h"
#include "tests/console/console_robot_test.h"
#include "tests/robot/fake_service.h"
#include "tests/storage/table_readers.h"

namespace qunbot::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Strings = std::vector<std::string>;

// This file's literals are UTF-8, as the API speaks; L() makes the robot's local text of one.
std::string U(std::u8string_view utf8) { return std::string(utf8.begin(), utf8.end()); }
// Turns a UTF-8 literal into the robot's local text, which is the form the model, the store and
// the scripted service compare in, while request bodies to the API stay UTF-8 through U.
std::string L(const std::string& utf8) { return Utf8ToLocal(utf8); }

// Each test starts with two groups, where only 测试群 (@@g) is ticked, and with the robot's own name
// set, so Ask can address the robot by that name.
class DailyApiTest : public ConsoleRobotTest {
 protected:
  DailyApiTest() : ConsoleRobotTest("qunbot-daily-") {}
  void SetUp() override {
    ConsoleRobotTest::SetUp();
    // A fatal failure in the base SetUp leaves no usable robot, so the model is not touched after
    // one.
    if (HasFatalFailure()) return;
    robot_->Model().ReplaceGroups({{.number = "1", .name = L("测试群"), .userName = "@@g", .ticked = true},
                                   {.number = "2", .name = L("别的群"), .userName = "@@h"}});
    // Ask's mention "@小助手" matches this own name, and that match is what makes a member's line a
    // question to the robot.
    robot_->Model().SetOwnNames(L("小助手"), "@self");
  }
  // A member of 测试群 asks the robot `question`, as the loop hands it to the rules.
  void Ask(const std::string& question) {
    // The text is the sender id, "<br/>", then the mention and the question. For example,
    // Ask("价格多少") sends "@m1:<br/>@小助手?价格多少" in local text to @@g.
    HandleMessage(robot_->Context(), service_,
                  {"@@g", "1", "@m1:<br/>@" + L("小助手") + "?" + L(question)});
  }

};

TEST_F(DailyApiTest, AnAnswerAddedHereIsAnsweredAndReadBack) {
  // Smart reply is switched on so that the questions asked below are looked up in the answer
  // table.
  robot_->Model().SetOn(Setting::kSmartReply, true);
  // The answer holds "\n". The service call expected later carries "\r\n", so the break reaches
  // the group as CR LF.
  Answer added = client_->Post("/api/answers", Json{{"question", U(u8"*价格*")}, {"answer", U(u8"九块九\n包邮")}});
  ASSERT_EQ(added.status, 200) << added.body;
  // The reply lists every answer after the add, so its size counts the stored rows.
  ASSERT_EQ(added.Json()["answers"].size(), 1u);
  EXPECT_EQ(client_->Post("/api/answers", Json{{"question", U(u8"运费")}, {"answer", U(u8"十元")}}).status, 200);

  // Each refusal pairs a body with the expected status and a fragment that the "error" text must
  // contain.
  struct Refusal {
    const char* what;
    Json body;
    int status;
    std::string says;
  } refusals[] = {
      {"question too long", {{"question", std::string(256, 'q')}, {"answer", "a"}}, 400, U(u8"最多 255 个字")},
      {"answer too long", {{"question", "q"}, {"answer", std::string(256, 'a')}}, 400, U(u8"最多 255 个字")},
      {"not a pattern", {{"question", U(u8"re:(未闭合")}, {"answer", "a"}}, 400, U(u8"re:(未闭合")},
      {"empty question", {{"question", ""}, {"answer", "a"}}, 400, U(u8"问题不能是空的")},
      {"no such row", {{"id", 12345}, {"delete", true}}, 404, U(u8"没有这一行")},
      {"no answer", {{"question", "q"}}, 400, "answer"},
  };
  // Every bad body must be refused with its status and reason. The count of listed answers further
  // on shows that none of them was written.
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    const Answer answer = client_->Post("/api/answers", r.body);
    EXPECT_EQ(answer.status, r.status);
    EXPECT_NE(answer.Json().value("error", "").find(r.says), std::string::npos) << answer.body;
  }

  // "价格多少" matches the wildcard question "*价格*", so exactly one text goes to @@g. "没有的问题" matches
  // nothing, sends nothing and is kept as unanswered.
  Ask("价格多少");
  Ask("没有的问题");
  EXPECT_EQ(service_.Calls(), Strings{"text|@@g|" + L("九块九\r\n包邮")});
  const Json listed = client_->Get("/api/answers").Json();
  ASSERT_EQ(listed["answers"].size(), 2u);  // nothing refused was written
  ASSERT_EQ(listed["unanswered"].size(), 1u);
  EXPECT_EQ(listed["unanswered"][0]["group"], U(u8"测试群"));
  EXPECT_EQ(listed["unanswered"][0]["question"], U(u8"没有的问题"));

  // Changed (it moves to the end) and deleted by id.
  const auto id = [&](size_t i) { return listed["answers"][i]["id"]; };
  // Posting an existing id with a new answer changes that row rather than adding one. After the
  // delete below, only this changed row is left.
  EXPECT_EQ(client_->Post("/api/answers", Json{{"id", id(0)}, {"question", U(u8"*价格*")}, {"answer", U(u8"八块八")}}).status, 200);
  EXPECT_EQ(client_->Post("/api/answers", Json{{"id", id(1)}, {"delete", true}}).status, 200);
  // The store is closed before the database file is read from outside the robot, so the reader
  // sees what the robot wrote.
  robot_->Context().store->CloseInvitationStore();
  EXPECT_EQ(storage_test::ReadWithMdbExport(runDir_ / fs::path(u8"数据库.mdb"), U(u8"智能回复")),
            (storage_test::Rows{{U(u8"*价格*"), U(u8"八块八")}}));
}

TEST_F(DailyApiTest, SchedulesAreCheckedKeptChangedAndDeleted) {
  // A case with an empty `says` checks only its status.
  struct Case {
    Json body;
    int status;
    std::string says;
  } cases[] = {
      {{{"days", U(u8"每天")}, {"time", "25:00"}, {"text", U(u8"早")}}, 400, U(u8"时间“25:00”不对")},
      {{{"days", "8"}, {"time", "09:00"}}, 400, U(u8"日期应为")},
      {{{"days", U(u8"每天")}, {"time", "09:00"}, {"groups", U(u8"测试群")}}, 400, "groups"},
      {{{"days", U(u8"1，3,5")}, {"time", "9:00"}, {"groups", {U(u8"测试群")}}, {"picture", U(u8"早安")}, {"text", U(u8"早安{群名}")}},
       200, ""},
  };
  // The cases are: hour 25 out of range, a bare "8" for days, groups given as a string instead of
  // an array, and a valid row written with a full-width comma and an hour without a leading zero.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.dump());
    const Answer answer = client_->Post("/api/schedules", c.body);
    EXPECT_EQ(answer.status, c.status) << answer.body;
    if (!c.says.empty()) {
      EXPECT_NE(answer.Json().value("error", "").find(c.says), std::string::npos) << answer.body;
    }
  }
  Json listed = client_->Get("/api/schedules").Json()["schedules"];
  ASSERT_EQ(listed.size(), 1u);
  // The stored row is normalised: "1，3,5" becomes "1,3,5" and "9:00" becomes "09:00".
  EXPECT_EQ(listed[0]["days"], "1,3,5");
  EXPECT_EQ(listed[0]["time"], "09:00");
  EXPECT_EQ(listed[0]["groups"], Json::array({U(u8"测试群")}));
  // Posting the listed row back with its id and "on" false changes that row, and the robot's own
  // daily keeper sees the change at once.
  Json changed = listed[0];
  changed["on"] = false;
  ASSERT_EQ(client_->Post("/api/schedules", changed).status, 200);
  EXPECT_EQ(robot_->Daily().Schedules().at(0).on, false);
  EXPECT_EQ(client_->Post("/api/schedules", Json{{"id", listed[0]["id"]}, {"delete", true}}).status, 200);
  EXPECT_TRUE(client_->Get("/api/schedules").Json()["schedules"].empty());

  // "4点" is not a time and is refused. "3:30" is accepted and comes back as "03:30".
  EXPECT_EQ(client_->Post("/api/backup", Json{{"time", U(u8"4点")}}).status, 400);
  const Answer backup = client_->Post("/api/backup", Json{{"time", "3:30"}, {"keepDays", 7}});
  ASSERT_EQ(backup.status, 200) << backup.body;
  EXPECT_EQ(backup.Json()["time"], "03:30");
  EXPECT_EQ(backup.Json()["keepDays"], 7);
}

TEST_F(DailyApiTest, FriendRequestsAreListedAcceptedAndIgnored) {
  // {新人} is replaced by the requester's name, so the greeting becomes "你好新<b>朋友".
  robot_->Model().SetText(Setting::kFriendText, L("你好{新人}"));
  // The picture named 问候 is looked up as 图片/问候.JPG, and its bytes "JPEG" appear in the service's
  // image call.
  fs::create_directories(runDir_ / fs::path(u8"图片"));
  WriteFileBytes(runDir_ / fs::path(u8"图片/问候.JPG"), "JPEG");
  robot_->Model().SetText(Setting::kFriendPicture, L("问候"));
  IncomingMessage request{"@new", "37", "", "ticket-1", L("新<b>朋友")};
  request.RecommendContent = L("我是\n老王");
  HandleMessage(robot_->Context(), service_, request);
  HandleMessage(robot_->Context(), service_, {"@two", "37", "", "ticket-2", L("路人")});
  const Json requests = client_->Get("/api/friend-requests").Json()["requests"];
  ASSERT_EQ(requests.size(), 2u);
  // The name comes back as plain text, with the markup characters unchanged.
  EXPECT_EQ(requests[0]["name"], U(u8"新<b>朋友"));
  EXPECT_EQ(requests[0]["text"].get<std::string>().find('\n'), std::string::npos);  // shown, not a line break

  // The second request is ignored and the first accepted. Accepting the same id again answers 404
  // because the request has left the list.
  EXPECT_EQ(client_->Post("/api/friend-requests", Json{{"id", requests[1]["id"]}, {"accept", false}}).status, 200);
  EXPECT_EQ(client_->Post("/api/friend-requests", Json{{"id", requests[0]["id"]}, {"accept", true}}).status, 200);
  EXPECT_EQ(client_->Post("/api/friend-requests", Json{{"id", requests[0]["id"]}, {"accept", true}}).status, 404);
  // The accept's calls to the service arrive after the HTTP answer. The test therefore waits,
  // rechecking on each model change, until three calls are seen or 20 seconds pass.
  std::mutex mutex;
  std::condition_variable changed;
  const int listener = robot_->Model().Subscribe([&](const Change&) { changed.notify_all(); });
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(20), [&] { return service_.Calls().size() >= 3; });
  }
  // The listener is removed while the mutex and condition variable it refers to still exist.
  robot_->Model().Unsubscribe(listener);
  // The order is accept, then picture, then greeting text.
  EXPECT_EQ(service_.Calls(), (Strings{"accept|@new|ticket-1", "image|@new|JPEG", "text|@new|" + L("你好新<b>朋友")}));
  EXPECT_TRUE(client_->Get("/api/friend-requests").Json()["requests"].empty());
}

TEST_F(DailyApiTest, ReadsNeedTheTokenAndChangesTheActionHeader) {
  for (const char* path : {"/api/answers", "/api/schedules", "/api/friend-requests", "/api/backup"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(client_->Get(path).status, 200);
    // With no headers at all the request is refused with 401. A POST carrying only the
    // authorization is refused with 403 because it lacks the action header.
    EXPECT_EQ(client_->Get(path, {}).status, 401);
    EXPECT_EQ(client_->Post(path, "{}", client_->Authorized()).status, 403);  // no action header
  }
}

}  // namespace
}  // namespace qunbot::testing
