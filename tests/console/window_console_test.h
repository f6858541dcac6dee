// WindowConsoleTest: the robot with its main window (offscreen) on the simulator, and its web console
// started as the program starts it (any free port), with a client holding the token.
#ifndef QUNBOT_TESTS_CONSOLE_WINDOW_CONSOLE_TEST_H_
#define QUNBOT_TESTS_CONSOLE_WINDOW_CONSOLE_TEST_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/app_options.h"
#include "app/console_start.h"
#include "console/console_server.h"
#include "tests/console/console_client.h"
#include "tests/e2e/robot_window.h"

namespace qunbot::e2e {

class WindowConsoleTest : public RobotWindowTest {
 protected:
  void SetUp() override {
    RobotWindowTest::SetUp();
    if (HasFatalFailure()) return;
    AppOptions options;
    options.consolePort = 0;
    std::string error;
    console_ = StartConsole(robot_->Bot(), options, &error);
    ASSERT_NE(console_, nullptr) << error;
    console_->Serve();
    client_ = std::make_unique<testing::ConsoleClient>(console_->Port(), console_->Token());
  }
  void TearDown() override {
    console_.reset();
    RobotWindowTest::TearDown();
  }

  std::unique_ptr<ConsoleServer> console_;
  std::unique_ptr<testing::ConsoleClient> client_;
};

}  // namespace qunbot::e2e

#endif  // QUNBOT_TESTS_CONSOLE_WINDOW_CONSOLE_TEST_H_
