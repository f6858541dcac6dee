// Logging a real client into the simulator, for the robot's tests and the soak (no test framework).
#ifndef QUNBOT_TESTS_ROBOT_SIM_LOGIN_H_
#define QUNBOT_TESTS_ROBOT_SIM_LOGIN_H_

#include <filesystem>
#include <memory>
#include <string>

#include "sim/chat_sim.h"
#include "webwx/webwx_client.h"

namespace qunbot::testing {

// A client logged into the started simulator over HTTPS: the service file written into `dir`,
// the QR code fetched, the scan played and confirmed, the login completed and the init run.
// `nick` and `userName` receive the account's names. Null (and `error` says why) on failure.
std::unique_ptr<WebWxClient> LoggedInClient(sim::ChatSim& sim, const std::filesystem::path& dir,
                                            std::string& nick, std::string& userName,
                                            std::string& error);

}  // namespace qunbot::testing

#endif  // QUNBOT_TESTS_ROBOT_SIM_LOGIN_H_
