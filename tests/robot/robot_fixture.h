// A robot fixture: the model with a test view, a scripted service, a real store in a fresh run
// folder, a clock that does not wait.
#ifndef QUNBOT_TESTS_ROBOT_ROBOT_FIXTURE_H_
#define QUNBOT_TESTS_ROBOT_ROBOT_FIXTURE_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "robot/robot_context.h"
#include "robot/rules/group_message.h"
#include "robot/rules/rule_env.h"
#include "storage/invitation_store.h"
#include "tests/robot/fake_service.h"
#include "tests/robot/manual_clock.h"
#include "tests/robot/test_view.h"

namespace qunbot::testing {

inline std::filesystem::path FreshRunDir() {
  std::random_device random;
  auto dir = std::filesystem::temp_directory_path() /
             ("qunbot-robot-" + std::to_string(random()) + std::to_string(random()));
  std::filesystem::create_directories(dir / std::filesystem::path(u8"图片"));
  return dir;
}

class RobotFixture : public ::testing::Test {
 protected:
  RobotFixture() : runDir_(FreshRunDir()) {
    context_.store = &store_;
    context_.clock = &clock_;
    context_.runDir = runDir_;
    context_.model.SetOwnNames("小助手", "@me");
  }
  ~RobotFixture() override {
    store_.CloseInvitationStore();
    std::error_code ignored;
    std::filesystem::remove_all(runDir_, ignored);
  }
  void OpenStore() { store_.OpenInvitationStore(runDir_); }
  // The rules' environment over a snapshot of the model taken now.
  RuleEnv Env() {
    state_ = context_.model.Snapshot();
    return RuleEnv{context_, service_, state_};
  }
  // A text message from `sender` in the group.
  static std::string Said(const std::string& sender, const std::string& text) {
    return sender + ":<br/>" + text;
  }
  // A message of `type` with `content` in the group @@g named 群 (or the one given), as the
  // dispatch hands it to the rules.
  static GroupMessage Msg(const std::string& content, const std::string& group = "@@g",
                          const std::string& groupName = "群", const std::string& type = "1") {
    GroupRow row;
    row.userName = group;
    row.name = groupName;
    IncomingMessage message;
    message.FromUserName = group;
    message.MsgType = type;
    message.Content = content;
    return ParseGroupMessage(row, message);
  }

  std::filesystem::path runDir_;
  ManualClock clock_;
  FakeService service_;
  InvitationStore store_;
  RobotContext context_;
  TestView view_{context_.model};
  RobotState state_;
};

}  // namespace qunbot::testing

#endif  // QUNBOT_TESTS_ROBOT_ROBOT_FIXTURE_H_
