// Fetch: one HTTPS request with libcurl against the simulator's CA, for the simulator's tests.
//
// Sends the header lines exactly as given (no Expect, no default Content-Type), never follows
// redirects, keeps no cookies. Any thread. On a transport failure `ok` is false and the rest empty.
#ifndef QUNBOT_TESTS_SIM_HTTPS_FETCH_H_
#define QUNBOT_TESTS_SIM_HTTPS_FETCH_H_

#include <filesystem>
#include <string>
#include <vector>

namespace qunbot::sim::testing {

struct Fetched {
  bool ok = false;
  long status = 0;
  std::vector<std::string> headerLines;  // the reply's header lines, status line excluded
  std::string body;

  // The values of every Set-Cookie line reduced to name=value, joined by "; ".
  std::string Cookies() const;
};

Fetched Fetch(const std::filesystem::path& caFile, const std::string& method, const std::string& url,
              const std::vector<std::string>& headers = {}, const std::string& body = "");

}  // namespace qunbot::sim::testing

#endif  // QUNBOT_TESTS_SIM_HTTPS_FETCH_H_
