/*
 * Fixture for tests that run the robot's rules against a live simulator. SetUp starts the
 * simulator with two seeded groups, logs a real client in, and opens the invitation store in a
 * fresh temp run folder. It then wires client, store and manual clock into the context and its
 * model, and fills the view with common settings. TearDown closes the store, stops the simulator
 * and deletes the folder. The helpers read back what the rules did: messages handled, invitation
 * rows and texts sent.
 */
#include "tests/robot/sim_robot.h"

#include <random>

#include "robot/rules/group_dispatch.h"
#include "robot/rules/rule_env.h"
#include "storage/jet/database.h"

namespace qunbot::testing {

void SimRobotTest::SetUp() {
  sim_ = std::make_unique<sim::ChatSim>();
  ASSERT_TRUE(sim_->Start());
  sim_->SetAccount(U8(u8"小助手"), "@robotself");
  sim::ContactSeed group;
  group.nickName = U8(u8"测试群");
  group.members = {{"@robotself", U8(u8"小助手"), "", 0},
                   {"@boss", U8(u8"老板"), "", 0},
                   {"@m1", U8(u8"甲"), "", 0},
                   {"@m2", U8(u8"乙"), "", 0},
                   {"@m3", U8(u8"丙"), "", 0}};
  group_ = sim_->AddGroup(group);
  sim::ContactSeed other;
  other.nickName = U8(u8"别的群");
  other.members = {{"@robotself", U8(u8"小助手"), "", 0}, {"@m1", U8(u8"甲"), "", 0}};
  other_ = sim_->AddGroup(other);

  // Two random numbers in the folder name keep separate runs from sharing one database file.
  std::random_device random;
  runDir_ = std::filesystem::temp_directory_path() /
            ("qunbot-simrobot-" + std::to_string(random()) + std::to_string(random()));
  // The 图片 subfolder exists up front because tests write their welcome and greeting pictures into
  // it.
  std::filesystem::create_directories(runDir_ / std::filesystem::path(u8"图片"));
  std::string nick, error;
  client_ = LoggedInClient(*sim_, runDir_, nick, ownUser_, error);
  ASSERT_TRUE(client_) << error;
  ASSERT_EQ(ownUser_, "@robotself");
  service_ = std::make_unique<WebWxChatService>(*client_);

  store_.OpenInvitationStore(runDir_);
  context_.client = client_.get();
  context_.store = &store_;
  context_.runDir = runDir_;
  context_.clock = &clock_;
  context_.model.SetOwnNames(nick, ownUser_);

  view_.AddGroup("测试群", group_, true);
  view_.AddGroup("别的群", other_, false);
  view_.SetControlText("编辑框_违规", "因违规被移除群聊");
  view_.SetControlText("编辑框2", "招兼职\r\n招代理\r\n卖东西\r\n说脏话");
  view_.SetControlText("编辑框_字数", "200");
  view_.SetControlText("编辑框_好友文字", "谢谢添加我为好友！");
  view_.SetControlText("编辑框_人数", "2");
  // Cleared last, so the login and seeding leave nothing in the removals and texts the tests
  // compare.
  sim_->ClearRecords();
}

void SimRobotTest::TearDown() {
  store_.CloseInvitationStore();
  if (sim_) sim_->Stop();
  // The error_code overload keeps a failed delete from throwing out of TearDown.
  std::error_code ignored;
  std::filesystem::remove_all(runDir_, ignored);
}

int SimRobotTest::HandlePending() {
  int handled = 0;
  // Only the messages of this one Sync are handled; anything queued while handling waits for the
  // next call.
  for (const IncomingMessage& message : service_->Sync().messages) {
    HandleMessage(context_, *service_, message);
    ++handled;
  }
  return handled;
}

std::vector<std::string> SimRobotTest::InvitationRows() {
  std::vector<std::string> rows;
  store_.ForEachInvitation([&](const std::string& a, const std::string& b, const std::string& g,
                               const std::string&) {
    rows.push_back(a + "|" + b + "|" + g);
    return true;
  });
  return rows;
}

void SimRobotTest::AddReplies(const std::vector<std::pair<std::string, std::string>>& rows) {
  // The store's handle is closed before the file is opened for writing and reopened afterwards.
  store_.CloseInvitationStore();
  std::unique_ptr<jet::Database> db;
  ASSERT_TRUE(jet::Database::Open(runDir_ / std::filesystem::path(u8"数据库.mdb"), true, &db).ok());
  for (const auto& [question, answer] : rows) {
    ASSERT_TRUE(db->Append(u"智能回复", {jet::Value::Text(LocalToUtf16(question)),
                                          jet::Value::Text(LocalToUtf16(answer))})
                    .ok());
  }
  db.reset();
  store_.OpenInvitationStore(runDir_);
}

std::vector<std::string> SimRobotTest::SentTexts() {
  std::vector<std::string> texts;
  for (const sim::SentText& sent : sim_->SentTexts()) {
    texts.push_back(sent.to + "|" + Utf8ToLocal(sent.text));
  }
  return texts;
}

}  // namespace qunbot::testing
