// The exact request bytes on the wire, caught by a one-shot plain-HTTP listener on 127.0.0.1
// (a URL without a scheme goes out as http://).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/http_session.h"

namespace qunbot {
namespace {

constexpr char kOkReply[] =
    "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nSet-Cookie: k=v\r\nConnection: close\r\n\r\nok";

// Accepts one connection, keeps the request head and body, answers `reply` (a byte every
// `trickle`, when given) and closes.
class OneShotListener {
 public:
  explicit OneShotListener(std::string reply = kOkReply, std::chrono::milliseconds trickle = {})
      : reply_(std::move(reply)), trickle_(trickle) {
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
    if (trickle_.count() == 0) {
      send(client, reply_.data(), reply_.size(), MSG_NOSIGNAL);
    } else {
      for (char byte : reply_) {
        std::this_thread::sleep_for(trickle_);
        if (send(client, &byte, 1, MSG_NOSIGNAL) != 1) break;  // the client has given up
      }
    }
    close(client);
  }

  std::string reply_;
  std::chrono::milliseconds trickle_;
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

// However the reply is framed, the body comes back whole and the headers as sent; an interim
// reply is skipped; a reply cut short or not HTTP is a failure with an empty reply.
TEST(RawRequest, RepliesAreReadWhateverTheirFraming) {
  struct Case {
    std::string what, method, reply;
    int status;
    std::string body, header, error;
  };
  const std::vector<Case> cases = {
      {"chunked", "GET",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nX-A: 1\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", 200,
       "abcde", "Transfer-Encoding: chunked\r\nX-A: 1\r\n", ""},
      {"up to the close", "GET", "HTTP/1.0 200 OK\r\nX-B: 2\r\n\r\nto the end", 200, "to the end",
       "X-B: 2\r\n", ""},
      {"interim reply first", "POST",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 1\r\n\r\nx", 201, "x",
       "Content-Length: 1\r\n", ""},
      {"HEAD: no body read", "HEAD", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", 200, "",
       "Content-Length: 5\r\n", ""},
      {"cut short", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", 0, "", "",
       "transfer closed"},
      {"no reply at all", "GET", "", 0, "", "", "Empty reply from server"},
      {"not HTTP", "GET", "\x15\x03\x03\x00\x02\x02\x46", 0, "", "", "Invalid reply"},
  };
  for (const Case& c : cases) {
    OneShotListener listener(c.reply);
    ASSERT_GT(listener.Port(), 0);
    HttpSession http;
    http.Open(c.method, "http://127.0.0.1:" + std::to_string(listener.Port()) + "/r");
    http.Send();
    EXPECT_EQ(http.StatusCode(), c.status) << c.what;
    EXPECT_EQ(http.ResponseBody(), c.body) << c.what;
    EXPECT_EQ(http.GetAllResponseHeaders(), c.header) << c.what;
    if (c.error.empty()) {
      EXPECT_EQ(http.ErrorText(), "") << c.what;
    } else {
      EXPECT_EQ(http.ErrorText().rfind(c.error, 0), 0u) << c.what << ": " << http.ErrorText();
    }
  }
}

// The receive limit bounds each stall, not the whole reply: a reply that keeps coming is read to
// its end however long it takes, one that stops is cut.
TEST(RawRequest, ASlowSteadyReplyIsNeverCut) {
  const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nslow";
  OneShotListener steady(reply, std::chrono::milliseconds(40));  // ~1.8 s in all
  HttpSession http;
  http.SetTimeouts(2000, 2000, 2000, 1000);
  http.Open("http://127.0.0.1:" + std::to_string(steady.Port()) + "/slow");
  http.Send();
  EXPECT_EQ(http.ErrorText(), "");
  EXPECT_EQ(http.ResponseBody(), "slow");

  OneShotListener stalling(reply, std::chrono::milliseconds(1500));
  http.Open("http://127.0.0.1:" + std::to_string(stalling.Port()) + "/slow");
  http.Send();
  EXPECT_NE(http.ErrorText().find("timed out"), std::string::npos) << http.ErrorText();
  EXPECT_EQ(http.ResponseBody(), "");
}

// Through a proxy a plain request names the whole URL; an https one first asks for a tunnel to
// the host (this proxy refuses it, and the refusal is the reason).
TEST(RawRequest, AProxyGetsTheWholeUrlOrATunnelRequest) {
  OneShotListener proxy;
  HttpSession http;
  http.SetProxy("127.0.0.1:" + std::to_string(proxy.Port()));
  http.Open("http://web.example:8080/p?x=1");
  http.Send();
  EXPECT_EQ(proxy.Request(), "GET http://web.example:8080/p?x=1 HTTP/1.1\r\nHost: web.example:8080\r\n\r\n");
  EXPECT_EQ(http.ResponseBody(), "ok");

  OneShotListener refusing("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
  http.SetProxy("127.0.0.1:" + std::to_string(refusing.Port()));
  http.Open("https://web.example/p?secret=1");
  http.Send();
  EXPECT_EQ(refusing.Request(), "CONNECT web.example:443 HTTP/1.1\r\nHost: web.example:443\r\n\r\n");
  EXPECT_EQ(http.ErrorText(), "CONNECT tunnel failed, response 403");
  EXPECT_EQ(http.ResponseBody(), "");
}

}  // namespace
}  // namespace qunbot
