// A test's HTTP client for the web console: requests with or without the token, the action header
// and any other header, and the answer's status, body and headers. Texts are UTF-8.
#ifndef QUNBOT_TESTS_CONSOLE_CONSOLE_CLIENT_H_
#define QUNBOT_TESTS_CONSOLE_CONSOLE_CLIENT_H_

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>

namespace qunbot::testing {

struct Answer {
  int status = 0;  // 0: no answer
  std::string body;
  httplib::Headers headers;
  nlohmann::json Json() const { return nlohmann::json::parse(body, nullptr, false); }
  std::string Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

class ConsoleClient {
 public:
  ConsoleClient(int port, std::string token) : port_(port), token_(std::move(token)) {}

  // The token as a bearer header; POSTs also carry the action header.
  httplib::Headers Authorized() const { return {{"Authorization", "Bearer " + token_}}; }
  Answer Get(const std::string& path, httplib::Headers headers) const {
    httplib::Client client("127.0.0.1", port_);
    return Take(client.Get(path.c_str(), headers));
  }
  Answer Get(const std::string& path) const { return Get(path, Authorized()); }
  Answer Post(const std::string& path, const std::string& body, httplib::Headers headers) const {
    httplib::Client client("127.0.0.1", port_);
    return Take(client.Post(path.c_str(), headers, body, "application/json"));
  }
  Answer Post(const std::string& path, const nlohmann::json& body) const {
    httplib::Headers headers = Authorized();
    headers.emplace("X-Qunbot-Console", "1");
    return Post(path, body.dump(), headers);
  }
  int Port() const { return port_; }
  const std::string& Token() const { return token_; }

 private:
  static Answer Take(const httplib::Result& result) {
    if (!result) return {};
    return {result->status, result->body, result->headers};
  }
  int port_;
  std::string token_;
};

}  // namespace qunbot::testing

#endif  // QUNBOT_TESTS_CONSOLE_CONSOLE_CLIENT_H_
