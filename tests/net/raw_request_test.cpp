// The exact request bytes on the wire, caught by a one-shot plain-HTTP listener on 127.0.0.1
// (a URL without a scheme goes out as http://).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "net/http_session.h"

namespace qunbot {
namespace {

// Accepts one connection, keeps the request head and body, answers a fixed reply.
class OneShotListener {
 public:
  OneShotListener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd_, 1) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~OneShotListener() {
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  int Port() const { return port_; }
  std::string Request() {
    if (thread_.joinable()) thread_.join();
    return request_;
  }

 private:
  void Serve() {
    const int client = accept(fd_, nullptr, nullptr);
    if (client < 0) return;
    char buffer[4096];
    size_t wanted = std::string::npos;
    while (request_.size() < wanted) {
      const ssize_t n = recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request_.append(buffer, static_cast<size_t>(n));
      const size_t head = request_.find("\r\n\r\n");
      if (head != std::string::npos && wanted == std::string::npos) {
        const size_t at = request_.find("Content-Length: ");
        const bool sized = at != std::string::npos && at < head;
        const size_t body = sized ? std::stoul(request_.substr(at + 16)) : 0;
        wanted = head + 4 + body;
      }
    }
    const std::string reply =
        "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nSet-Cookie: k=v\r\nConnection: close\r\n\r\nok";
    send(client, reply.data(), reply.size(), 0);
    close(client);
  }

  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::string request_;
};

TEST(RawRequest, HeadersGoOutInOrderOnceAndUnchanged) {
  struct Case {
    std::string method, block, cookie, body, want;
  };
  const std::string ua =
      "User-Agent: Mozilla/5.0 (Windows NT 10.0) AppleWebKit/537.36 (KHTML, like Gecko) "
      "Chrome/51.0.2704.63 Safari/537.36\r\n";
  const std::vector<Case> cases = {
      {"POST", "", "", "a=1",
       "POST /p?x=1 HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nAccept: */*\r\n"
       "Referer: http://127.0.0.1:PORT/p?x=1\r\nAccept-Language: zh-cn\r\n" + ua +
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n\r\na=1"},
      {"GET", "Host: web.example\r\nConnection: Keep-Alive\r\nX-Empty:", "wxuin=1; wxsid=s", "",
       "GET /p?x=1 HTTP/1.1\r\nHost: web.example\r\nConnection: Keep-Alive\r\nX-Empty:\r\n"
       "Cookie: wxuin=1; wxsid=s\r\n\r\n"},
      {"OPTIONS", "Accept: */*", "", "",
       "OPTIONS /p?x=1 HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nAccept: */*\r\n\r\n"},
  };
  for (const Case& c : cases) {
    OneShotListener listener;
    ASSERT_GT(listener.Port(), 0);
    const std::string port = std::to_string(listener.Port());
    HttpSession http;
    http.Open(c.method, "127.0.0.1:" + port + "/p?x=1");
    if (c.block.empty() && c.method == "POST") {
      http.SetHeadersWithDefaults(c.block);
    } else {
      http.SetHeaders(c.block);
    }
    if (!c.cookie.empty()) http.SetCookie(c.cookie);
    http.Send(c.body);
    std::string want = c.want;
    for (size_t at = want.find("PORT"); at != std::string::npos; at = want.find("PORT")) {
      want.replace(at, 4, port);
    }
    EXPECT_EQ(listener.Request(), want);
    EXPECT_EQ(http.ResponseTextUtf8(), "ok");
    EXPECT_EQ(http.GetCookies(), "k=v");
  }
}

}  // namespace
}  // namespace qunbot
