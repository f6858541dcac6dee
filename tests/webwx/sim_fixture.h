// A simulator on a free loopback port and one client configured from its service file.
#ifndef QUNBOT_TESTS_WEBWX_SIM_FIXTURE_H_
#define QUNBOT_TESTS_WEBWX_SIM_FIXTURE_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "net/text_helpers.h"
#include "sim/chat_sim.h"
#include "webwx/webwx_client.h"

namespace qunbot {

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override { StartSim(sim::Options{}); }

  void StartSim(sim::Options options, bool seed = true);
  // QR code, scan, confirm, complete, init: a logged-in, initialised client.
  void LogIn();
  // Polls until the login poll answers something other than "nothing yet"; gives that result.
  int PollUntilChange(std::string& picture);
  // Polls until the login poll answers `wanted`; false when it never does.
  bool PollUntil(int wanted);

  std::string Host(const std::string& name) const { return sim_->HostWithPort(name); }
  std::vector<sim::RecordedRequest> RequestsTo(const std::string& path_part) const;
  sim::RecordedRequest OnlyRequestTo(const std::string& path_part) const;

  std::unique_ptr<sim::ChatSim> sim_;
  sim::DefaultScenario scenario_;
  ServiceConfig service_;
  std::unique_ptr<WebWxClient> client_;
  std::filesystem::path dir_;
};

// Whether the request carries exactly this header line.
bool HasHeaderLine(const sim::RecordedRequest& request, const std::string& line);
// The first `count` header lines in the order sent (fewer when fewer were sent).
std::vector<std::string> FirstHeaderLines(const sim::RecordedRequest& request, size_t count);
// The fixed browser-like block of the JSON posts naming `host`, in order, then the cookie line.
std::vector<std::string> JsonPostBlock(const std::string& host, const std::string& cookie_jar);
// The value of the first header of that name ("" when absent).
std::string HeaderValue(const sim::RecordedRequest& request, const std::string& name);
// A fault of that kind for the requests whose path holds `path_part`, applied once.
sim::Fault FaultOn(sim::FaultKind kind, const std::string& path_part, int ret = 1);
// UTF-8 literal as bytes.
inline std::string U8(std::u8string_view text) { return FromU8(text); }

}  // namespace qunbot

#endif  // QUNBOT_TESTS_WEBWX_SIM_FIXTURE_H_
