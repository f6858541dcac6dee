/*
 * Builds the simulator-backed test fixture. StartSim starts a ChatSim and writes its service file
 * into a temporary directory. It then loads that file into service_ and builds a WebWxClient from
 * the result. LogIn takes the client through the whole login against the simulator and then clears
 * the simulator's request log, so RequestsTo and OnlyRequestTo see only requests made after login.
 * The free helpers read a recorded request's header lines, build the expected JSON post header
 * block and make one-path faults.
 */
#include "tests/webwx/sim_fixture.h"

#include <unistd.h>

#include <algorithm>

namespace qunbot {

void SimTest::StartSim(sim::Options options, bool seed) {
  // Drops any earlier client before the old simulator is replaced, so a second StartSim in one
  // test begins with no client.
  client_.reset();
  sim_ = std::make_unique<sim::ChatSim>(options);
  ASSERT_TRUE(sim_->Start());
  if (seed) scenario_ = sim_->SeedDefaultScenario();
  // The process id and port keep runs apart; pid 4242 on port 5000 gives "webwx_4242_5000".
  dir_ = std::filesystem::path(::testing::TempDir()) /
         ("webwx_" + std::to_string(getpid()) + "_" + std::to_string(sim_->Port()));
  std::filesystem::create_directories(dir_);
  ASSERT_TRUE(sim_->WriteServiceFile(dir_ / "service.ini"));
  // service_ starts from the defaults before the file is loaded into it.
  service_ = DefaultServiceConfig();
  std::string error;
  ASSERT_TRUE(LoadServiceConfig((dir_ / "service.ini").string(), &service_, &error)) << error;
  client_ = std::make_unique<WebWxClient>(service_);
}

int SimTest::PollUntilChange(std::string& picture) {
  // The simulator answers every poll at once; a handful of polls is plenty.
  for (int i = 0; i < 20; ++i) {
    int result = client_->WaitForScan(picture);
    // Any nonzero poll result ends the loop; 0 after 20 polls means nothing ever changed.
    if (result != 0) return result;
  }
  return 0;
}

bool SimTest::PollUntil(int wanted) {
  std::string picture;
  for (int i = 0; i < 20; ++i) {
    // Unlike PollUntilChange, a nonzero result other than `wanted` does not stop the loop.
    if (client_->WaitForScan(picture) == wanted) return true;
  }
  return false;
}

void SimTest::LogIn() {
  ASSERT_FALSE(client_->GetLoginQrCode().empty());
  sim_->ScanQrCode();
  sim_->ConfirmLogin();
  // These ASSERTs return only from LogIn, so a failed login does not stop the calling test by
  // itself.
  ASSERT_TRUE(PollUntil(2));
  ASSERT_TRUE(client_->CompleteLogin());
  std::string nick, signature, user;
  client_->InitSession(nick, signature, user);
  ASSERT_FALSE(user.empty());
  // Later assertions then count only the requests made after login.
  sim_->ClearRecords();
}

std::vector<sim::RecordedRequest> SimTest::RequestsTo(const std::string& path_part) const {
  std::vector<sim::RecordedRequest> found;
  for (const sim::RecordedRequest& request : sim_->Requests()) {
    if (request.url.find(path_part) != std::string::npos) found.push_back(request);
  }
  return found;
}

sim::RecordedRequest SimTest::OnlyRequestTo(const std::string& path_part) const {
  std::vector<sim::RecordedRequest> found = RequestsTo(path_part);
  EXPECT_EQ(found.size(), 1u) << path_part;
  // A count other than one is reported but the test goes on: none gives an empty record, several
  // give the first.
  return found.empty() ? sim::RecordedRequest{} : found.front();
}

sim::Fault FaultOn(sim::FaultKind kind, const std::string& path_part, int ret) {
  sim::Fault fault;
  fault.kind = kind;
  fault.pathContains = path_part;
  fault.ret = ret;
  return fault;
}

bool HasHeaderLine(const sim::RecordedRequest& request, const std::string& line) {
  for (const std::string& sent : request.headerLines) {
    if (sent == line) return true;
  }
  return false;
}

std::vector<std::string> FirstHeaderLines(const sim::RecordedRequest& request, size_t count) {
  const auto& lines = request.headerLines;
  // The min keeps the end iterator in range: count 3 with 2 lines sent gives both lines.
  return {lines.begin(), lines.begin() + std::min(count, lines.size())};
}

std::vector<std::string> JsonPostBlock(const std::string& host, const std::string& cookie_jar) {
  return {"Host: " + host,
          "Connection: keep-alive",
          "Accept: application/json, text/plain, */*",
          "User-Agent: Mozilla/5.0 (Windows NT 10.0) AppleWebKit/537.36 (KHTML, like Gecko) "
          "Chrome/51.0.2704.63 Safari/537.36",
          "Content-Type: application/json;charset=UTF-8",
          "Referer: https://" + host + "/",
          "Cookie: " + cookie_jar};
}

std::string HeaderValue(const sim::RecordedRequest& request, const std::string& name) {
  for (const std::string& sent : request.headerLines) {
    // rfind at position 0 is a prefix test on "Name: ", case-sensitive; name "Host" on "Host: a:1"
    // gives "a:1".
    if (sent.rfind(name + ": ", 0) == 0) return sent.substr(name.size() + 2);
  }
  return "";
}

}  // namespace qunbot
