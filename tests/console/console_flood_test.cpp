// The web console against whoever can reach its port without the token: every bound holds before
// any check (header bytes and count, the head's time, the body however it is framed, connections),
// each past-the-bound request gets its 4xx and a closed connection, and under floods the operator
// is still answered while the robot keeps moderating.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <thread>

#include "app/console_start.h"
#include "console/http_server.h"
#include "tests/console/console_client.h"
#include "tests/console/window_console_test.h"
#include "tests/e2e/robot_window.h"

namespace qunbot::testing {
namespace {

using e2e::RobotWindowTest;
using Json = nlohmann::json;

// A raw connection to the console, for what no well-behaved client sends.
class Raw {
 public:
  explicit Raw(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval wait{60, 0};  // a hung server fails the test instead of hanging it
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Raw() { ::close(fd_); }
  bool Connected() const { return connected_; }
  // Sends as much of `bytes` as the server takes (it may close early).
  void Send(const std::string& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
      const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }
  // Everything until the server closes (or a minute passes).
  std::string ReadToEnd() {
    std::string all;
    char buffer[16384];
    for (ssize_t n; (n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0;)
      all.append(buffer, static_cast<size_t>(n));
    return all;
  }
  // Sends `request` on a thread of its own while reading the answer to the end.
  std::string Exchange(const std::string& request) {
    std::thread sender([&] { Send(request); });
    std::string answer = ReadToEnd();
    ::shutdown(fd_, SHUT_RDWR);
    sender.join();
    return answer;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

int StatusOf(const std::string& answer) {
  return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

std::string Chunked(size_t bytes) {
  std::string body;
  const std::string chunk(64 * 1024, 'x');
  char size[16];
  std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
  for (size_t sent = 0; sent < bytes; sent += chunk.size()) body += size + chunk + "\r\n";
  return body + "0\r\n\r\n";
}

class ConsoleFloodTest : public e2e::WindowConsoleTest {
 protected:
  std::string Head(const std::string& line) const {
    return line + "\r\nHost: 127.0.0.1:" + std::to_string(console_->Port()) + "\r\n";
  }
  std::string Bearer() const { return "Authorization: Bearer " + console_->Token() + "\r\n"; }

};

TEST_F(ConsoleFloodTest, EveryBoundHoldsBeforeAnyCheck) {
  std::string manyLines = Head("GET /api/state HTTP/1.1");
  for (int i = 0; i < 25000; ++i) manyLines += "X-Line-" + std::to_string(i) + ": 1\r\n";
  std::string manyFields = Head("GET /api/state HTTP/1.1");
  for (size_t i = 0; i <= HttpServer::kMaxFields; ++i)
    manyFields += "X-" + std::to_string(i) + ": 1\r\n";
  const struct {
    const char* what;
    std::string request;
    int status;
  } cases[] = {
      {"25,000 header lines", manyLines + "\r\n", 431},
      {"more fields than allowed", manyFields + "\r\n", 431},
      {"one header line over 8 KiB",
       Head("GET /api/state HTTP/1.1") + "X-Long: " + std::string(9000, 'a') + "\r\n\r\n", 431},
      {"a request target over 8 KiB",
       Head("GET /api/log?since=" + std::string(9000, '1') + " HTTP/1.1") + "\r\n", 414},
      {"a request line that never ends", "GET /" + std::string(20000, 'a'), 414},
      {"a Content-Length of 10^12, no token",
       Head("POST /api/setting HTTP/1.1") + "Content-Length: 1000000000000\r\n\r\n", 413},
      {"a Content-Length of 10^12, with the token",
       Head("POST /api/setting HTTP/1.1") + Bearer() +
           "X-Qunbot-Console: 1\r\nContent-Length: 1000000000000\r\n\r\n",
       413},
      {"a chunked body past 1 MiB, with the token",
       Head("POST /api/setting HTTP/1.1") + Bearer() +
           "X-Qunbot-Console: 1\r\nTransfer-Encoding: chunked\r\n\r\n" +
           Chunked(2 * HttpServer::kMaxBody),
       413},
      {"a chunked body without the token: refused before it is read",
       Head("POST /api/setting HTTP/1.1") +
           "X-Qunbot-Console: 1\r\nTransfer-Encoding: chunked\r\n\r\n" +
           Chunked(2 * HttpServer::kMaxBody),
       401},
      {"no HTTP at all", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 400},
  };
  for (const auto& c : cases) {
    Raw raw(console_->Port());
    ASSERT_TRUE(raw.Connected());
    const std::string answer = raw.Exchange(c.request);  // ends: the server closes the connection
    EXPECT_EQ(StatusOf(answer), c.status) << c.what << "\n" << answer.substr(0, 300);
    EXPECT_NE(answer.find("\r\n\r\n{\"error\":"), std::string::npos) << c.what;
  }
  EXPECT_NE(robot_->Bot().Model().CurrentSettings().Text(Setting::kKeywords).size(),
            2 * HttpServer::kMaxBody);
  EXPECT_EQ(client_->Get("/api/state").status, 200);
}

TEST_F(ConsoleFloodTest, AHeadThatNeverEndsAndAnIdleConnectionAreClosed) {
  Raw slow(console_->Port()), idle(console_->Port());
  slow.Send(Head("GET /api/state HTTP/1.1"));  // and nothing more
  idle.Send(Head("GET / HTTP/1.1") + "\r\n");  // one request, then the connection idles
  EXPECT_EQ(StatusOf(slow.ReadToEnd()), 0);    // closed without an answer
  EXPECT_EQ(StatusOf(idle.ReadToEnd()), 200);  // its answer, then closed
}

TEST_F(ConsoleFloodTest, UnderFloodsTheOperatorIsAnsweredAndTheRobotModerates) {
  SetBox("选择框_关键字踢人", true);
  SetText("编辑框2", "招代理");
  TickGroup(group_, true);
  const int port = console_->Port();
  std::atomic<bool> stop{false};
  std::vector<std::thread> floods;
  // Slow heads on more connections than the console keeps open (four times 80), each replaced as
  // the console closes one.
  for (int t = 0; t < 4; ++t) {
    floods.emplace_back([&] {
      std::deque<std::unique_ptr<Raw>> open;
      while (!stop) {
        if (open.size() >= 80) {
          open.front()->ReadToEnd();  // until the console closes it
          open.pop_front();
        }
        open.push_back(std::make_unique<Raw>(port));
        open.back()->Send(Head("GET /api/state HTTP/1.1") + "X-Slow: 1\r\n");
      }
    });
  }
  // Heads of 25,000 lines, one after the other.
  floods.emplace_back([&] {
    std::string request = Head("GET /api/state HTTP/1.1");
    for (int i = 0; i < 25000; ++i) request += "X-Line: 1\r\n";
    while (!stop) Raw(port).Exchange(request + "\r\n");
  });
  // Large chunked bodies without the token.
  floods.emplace_back([&] {
    const std::string request = Head("POST /api/setting HTTP/1.1") +
                                "Transfer-Encoding: chunked\r\n\r\n" +
                                Chunked(4 * HttpServer::kMaxBody);
    while (!stop) Raw(port).Exchange(request);
  });

  // The operator's requests are answered all along …
  for (int i = 0; i < 20; ++i) {
    const Answer state = client_->Get("/api/state");
    ASSERT_EQ(state.status, 200) << i;
    EXPECT_EQ(state.Json()["groups"].size(), 2u);
  }
  // … and the robot moderates.
  sim_->InjectText(group_, "@m2", "招代理");
  EXPECT_TRUE(WaitUntil([&] { return !sim_->RemovedMembers().empty(); }, 30000));
  EXPECT_EQ(client_->Post("/api/setting", Json{{"control", "编辑框_字数"}, {"text", "60"}}).status,
            200);
  stop = true;
  for (std::thread& flood : floods) flood.join();
  EXPECT_EQ(client_->Get("/api/state").status, 200);
}

}  // namespace
}  // namespace qunbot::testing
