// A logged-in robot against the simulator: the simulator on a free loopback port, a real client
// logged in over HTTPS, a real store in a fresh run folder, and the model with a test view.
#ifndef QUNBOT_TESTS_ROBOT_SIM_ROBOT_H_
#define QUNBOT_TESTS_ROBOT_SIM_ROBOT_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/text_helpers.h"
#include "robot/robot_context.h"
#include "robot/session/webwx_chat_service.h"
#include "sim/chat_sim.h"
#include "storage/invitation_store.h"
#include "tests/robot/test_view.h"
#include "tests/robot/manual_clock.h"
#include "tests/robot/sim_login.h"
#include "webwx/webwx_client.h"

namespace qunbot::testing {

// UTF-8 literal as bytes (the simulator's texts).
inline std::string U8(std::u8string_view text) { return FromU8(text); }

class SimRobotTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Fetches what the simulator queued and handles each message as the loop does, without waits.
  // Returns the number of messages handled.
  int HandlePending();
  // Rows of 邀请记录 as "inviter|invitee|group" in local text.
  std::vector<std::string> InvitationRows();
  // Appends question/answer rows to 智能回复 through the file engine (the store is reopened).
  void AddReplies(const std::vector<std::pair<std::string, std::string>>& rows);
  // Texts the simulator received, converted to local text: "to|text".
  std::vector<std::string> SentTexts();

  std::unique_ptr<sim::ChatSim> sim_;
  std::unique_ptr<WebWxClient> client_;
  std::unique_ptr<WebWxChatService> service_;
  std::filesystem::path runDir_;
  ManualClock clock_;  // the rules' waits (a friend request's) take no time
  InvitationStore store_;
  RobotContext context_;
  TestView view_{context_.model};
  std::string group_;    // "测试群": @boss (admin), @m1 甲, @m2 乙, @m3 丙
  std::string other_;    // "别的群", not ticked
  std::string ownUser_;  // the robot's user name
};

}  // namespace qunbot::testing

#endif  // QUNBOT_TESTS_ROBOT_SIM_ROBOT_H_
