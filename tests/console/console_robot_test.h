// ConsoleRobotTest: the fixture of the console's API tests: a started robot on a scripted service
// in a fresh run folder, its console listening on loopback and a client holding the token.
#ifndef QUNBOT_TESTS_CONSOLE_CONSOLE_ROBOT_TEST_H_
#define QUNBOT_TESTS_CONSOLE_CONSOLE_ROBOT_TEST_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "console/console_server.h"
#include "robot/robot.h"
#include "tests/console/console_client.h"
#include "tests/robot/fake_service.h"

namespace qunbot::testing {

class ConsoleRobotTest : public ::testing::Test {
 protected:
  // `folderPrefix` names the temporary run folder (a random number follows).
  explicit ConsoleRobotTest(std::string folderPrefix) : folderPrefix_(std::move(folderPrefix)) {}

  void SetUp() override {
    std::random_device random;
    runDir_ = std::filesystem::temp_directory_path() / (folderPrefix_ + std::to_string(random()));
    std::filesystem::create_directories(runDir_);
    robot_ = std::make_unique<Robot>(RobotParts{.service = &service_, .runDir = runDir_});
    robot_->Start();
    console_ = std::make_unique<ConsoleServer>(*robot_, ConsoleOptions{});
    std::string error;
    ASSERT_TRUE(console_->Start(&error)) << error;
    client_ = std::make_unique<ConsoleClient>(console_->Port(), console_->Token());
  }
  void TearDown() override {
    console_.reset();
    robot_->Close();
    robot_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(runDir_, ignored);
  }

  FakeService service_;
  std::filesystem::path runDir_;
  std::unique_ptr<Robot> robot_;
  std::unique_ptr<ConsoleServer> console_;
  std::unique_ptr<ConsoleClient> client_;

 private:
  std::string folderPrefix_;
};

}  // namespace qunbot::testing

#endif  // QUNBOT_TESTS_CONSOLE_CONSOLE_ROBOT_TEST_H_
