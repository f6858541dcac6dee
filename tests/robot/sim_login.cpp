/*
 * Logs a real WebWxClient into the simulator: it writes the simulator's service file, loads it
 * over the defaults, fetches a QR code, has the simulator scan and confirm, polls until confirmed,
 * completes the login and runs the session init. Every failing step sets `error` and returns null.
 */
#include "tests/robot/sim_login.h"

namespace qunbot::testing {

std::unique_ptr<WebWxClient> LoggedInClient(sim::ChatSim& sim, const std::filesystem::path& dir,
                                            std::string& nick, std::string& userName,
                                            std::string& error) {
  if (!sim.WriteServiceFile(dir / "service.ini")) {
    error = "the service file cannot be written";
    return nullptr;
  }
  ServiceConfig config = DefaultServiceConfig();
  if (!LoadServiceConfig((dir / "service.ini").string(), &config, &error)) return nullptr;
  auto client = std::make_unique<WebWxClient>(config);
  if (client->GetLoginQrCode().empty()) {
    error = "no QR code";
    return nullptr;
  }
  sim.ScanQrCode();
  sim.ConfirmLogin();
  std::string picture;
  bool confirmed = false;
  // Scan and confirm are played before polling, so up to 20 polls can see the result; the loop
  // stops at the first call returning 2.
  for (int i = 0; i < 20 && !confirmed; ++i) confirmed = client->WaitForScan(picture) == 2;
  if (!confirmed || !client->CompleteLogin()) {
    error = "the login was not granted";
    return nullptr;
  }
  std::string signature;
  client->InitSession(nick, signature, userName);
  return client;
}

}  // namespace qunbot::testing
