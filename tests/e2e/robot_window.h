// An end-to-end fixture: the simulator, a fresh run folder, the program's RobotApp with its real
// main window (offscreen), logged in; helpers that act as the operator does. Texts in this folder
// are UTF-8 (Qt side); the robot's texts are converted where they are read.
#ifndef QUNBOT_TESTS_E2E_ROBOT_WINDOW_H_
#define QUNBOT_TESTS_E2E_ROBOT_WINDOW_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/robot_app.h"
#include "sim/chat_sim.h"

namespace qunbot::e2e {

// `text` with every "\r\n" made `end` (multi-line text boxes keep "\n").
std::string ReplaceLineEnds(std::string text, const std::string& end);

class RobotWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the program's robot on the run folder and logs it in; the group list is filled.
  void StartRobot();
  // Closes the robot as the operator would (the closing steps run) and starts a new one on the
  // same run folder, logged in again.
  void Restart();

  // Serves the window's events until `done` holds or `ms` have passed; the final `done()`.
  // Generous: under load (a CI machine shared with other work) a step may take many seconds.
  bool WaitUntil(const std::function<bool()>& done, int ms = 60000);
  // Waits until the simulator has delivered everything queued, the loop has handled every message
  // to its end and the window shows every line logged meanwhile.
  void WaitHandled();

  // The operator's actions.
  void SetBox(const char* name, bool on);  // clicks the check box when its state differs
  void SetText(const char* name, const std::string& text);
  void TickGroup(const std::string& groupUserName, bool on);  // Space on the row
  void AddAdmin(const std::string& groupUserName, const std::string& memberNick);

  // What the robot did.
  std::vector<std::string> LogLines();  // the log box's lines without their time stamp
  std::vector<std::string> SentTexts();  // "to|text"
  std::vector<std::string> InvitationRows();  // "inviter|invitee|group"
  std::string GroupCell(const std::string& groupUserName, int column);
  // How many member requests (webwxbatchgetcontact) the simulator has answered.
  size_t MemberRequests();

  std::unique_ptr<sim::ChatSim> sim_;
  std::unique_ptr<RobotApp> robot_;
  std::filesystem::path runDir_;
  AppOptions options_;
  std::string group_;  // "测试群": 小助手 (the robot), 老板 (@boss), 甲 乙 丙 … 壬 (@m1 … @m9)
  std::string other_;  // "别的群"
};

}  // namespace qunbot::e2e

#endif  // QUNBOT_TESTS_E2E_ROBOT_WINDOW_H_
