#include "sim/tls_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace qunbot::sim {
namespace {

constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
constexpr std::size_t kMaxBodyBytes = 64 * 1024 * 1024;

bool EqualsNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string Trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  std::size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

const char* Reason(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// Buffered reading from one TLS connection.
class Reader {
 public:
  explicit Reader(SSL* ssl) : ssl_(ssl) {}

  bool Fill() {
    char chunk[16384];
    int n = SSL_read(ssl_, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
  // Everything up to and including `delimiter`, or false at the end of the stream or past `limit`.
  bool ReadUntil(const std::string& delimiter, std::size_t limit, std::string& out) {
    for (;;) {
      std::size_t at = buffer_.find(delimiter);
      if (at != std::string::npos) {
        out = buffer_.substr(0, at + delimiter.size());
        buffer_.erase(0, at + delimiter.size());
        return true;
      }
      if (buffer_.size() > limit || !Fill()) return false;
    }
  }
  bool ReadExactly(std::size_t n, std::string& out) {
    while (buffer_.size() < n) {
      if (!Fill()) return false;
    }
    out.append(buffer_, 0, n);
    buffer_.erase(0, n);
    return true;
  }
  bool HasBuffered() const { return !buffer_.empty(); }

 private:
  SSL* ssl_;
  std::string buffer_;
};

bool WriteAll(SSL* ssl, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    int n = SSL_write(ssl, data.data() + done, static_cast<int>(std::min<std::size_t>(data.size() - done, 1 << 20)));
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool ParseHead(const std::string& head, HttpRequest& req) {
  std::size_t lineEnd = head.find("\r\n");
  std::string requestLine = head.substr(0, lineEnd);
  std::size_t s1 = requestLine.find(' ');
  std::size_t s2 = requestLine.rfind(' ');
  if (s1 == std::string::npos || s2 == s1) return false;
  req.method = requestLine.substr(0, s1);
  req.target = requestLine.substr(s1 + 1, s2 - s1 - 1);
  std::size_t q = req.target.find('?');
  req.path = req.target.substr(0, q);
  req.query = q == std::string::npos ? "" : req.target.substr(q + 1);
  std::size_t pos = lineEnd + 2;
  while (pos < head.size()) {
    std::size_t end = head.find("\r\n", pos);
    if (end == std::string::npos || end == pos) break;
    std::string line = head.substr(pos, end - pos);
    std::size_t colon = line.find(':');
    if (colon != std::string::npos) req.headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
    pos = end + 2;
  }
  return true;
}

bool ReadChunked(Reader& reader, std::string& body) {
  for (;;) {
    std::string sizeLine;
    if (!reader.ReadUntil("\r\n", 1024, sizeLine)) return false;
    std::size_t size = std::strtoul(sizeLine.c_str(), nullptr, 16);
    if (body.size() + size > kMaxBodyBytes) return false;
    if (size == 0) {
      std::string trailer;
      do {
        if (!reader.ReadUntil("\r\n", kMaxHeaderBytes, trailer)) return false;
      } while (trailer != "\r\n");
      return true;
    }
    std::string crlf;
    if (!reader.ReadExactly(size, body) || !reader.ReadExactly(2, crlf)) return false;
  }
}

}  // namespace

std::string HttpRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (EqualsNoCase(key, name)) return value;
  }
  return "";
}

TlsServer::~TlsServer() { Stop(); }

bool TlsServer::Start(const std::filesystem::path& certFile, const std::filesystem::path& keyFile, int port,
                      HttpHandler handler) {
  if (running_) return false;
  signal(SIGPIPE, SIG_IGN);
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (ctx == nullptr) return false;
  if (SSL_CTX_use_certificate_chain_file(ctx, certFile.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    SSL_CTX_free(ctx);
    return false;
  }
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 128) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd >= 0) close(fd);
    SSL_CTX_free(ctx);
    return false;
  }
  ctx_ = ctx;
  listenFd_ = fd;
  port_ = ntohs(addr.sin_port);
  handler_ = std::move(handler);
  running_ = true;
  acceptThread_ = std::thread(&TlsServer::AcceptLoop, this);
  return true;
}

void TlsServer::Stop() {
  if (!running_.exchange(false)) return;
  if (acceptThread_.joinable()) acceptThread_.join();
  close(listenFd_);
  listenFd_ = -1;
  std::unique_lock<std::mutex> lock(mutex_);
  for (int fd : openFds_) shutdown(fd, SHUT_RDWR);
  idle_.wait(lock, [this] { return active_ == 0; });
  lock.unlock();
  SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
  ctx_ = nullptr;
}

void TlsServer::AcceptLoop() {
  while (running_) {
    pollfd p{listenFd_, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    timeval timeout{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      openFds_.insert(fd);
      ++active_;
    }
    std::thread(&TlsServer::Serve, this, fd).detach();
  }
}

void TlsServer::Serve(int fd) {
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
  SSL_set_fd(ssl, fd);
  bool clean = false;
  if (SSL_accept(ssl) == 1) {
    Reader reader(ssl);
    for (;;) {
      std::string head;
      if (!reader.ReadUntil("\r\n\r\n", kMaxHeaderBytes, head)) {
        clean = true;
        break;
      }
      HttpRequest req;
      if (!ParseHead(head, req)) break;
      bool chunked = EqualsNoCase(req.Header("Transfer-Encoding"), "chunked");
      std::string lengthText = req.Header("Content-Length");
      std::size_t length = lengthText.empty() ? 0 : std::strtoull(lengthText.c_str(), nullptr, 10);
      if (length > kMaxBodyBytes) {
        WriteAll(ssl, "HTTP/1.1 413 Payload Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        break;
      }
      if (EqualsNoCase(req.Header("Expect"), "100-continue") && (chunked || length > 0) && !reader.HasBuffered()) {
        if (!WriteAll(ssl, "HTTP/1.1 100 Continue\r\n\r\n")) break;
      }
      bool ok = chunked ? ReadChunked(reader, req.body) : reader.ReadExactly(length, req.body);
      if (!ok) break;
      HttpResponse res = handler_(req);
      if (res.drop || !running_) break;
      bool keepAlive = !EqualsNoCase(req.Header("Connection"), "close") && head.find("HTTP/1.0\r\n") == std::string::npos;
      std::string out = "HTTP/1.1 " + std::to_string(res.status) + " " + Reason(res.status) + "\r\n";
      for (const auto& [key, value] : res.headers) out += key + ": " + value + "\r\n";
      out += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
      out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
      out += res.body;
      if (!WriteAll(ssl, out) || !keepAlive) {
        clean = keepAlive == false;
        break;
      }
    }
  }
  if (clean) SSL_shutdown(ssl);
  SSL_free(ssl);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    openFds_.erase(fd);
    close(fd);
    --active_;
    idle_.notify_all();  // under the lock: Stop() may destroy this object right after
  }
}

}  // namespace qunbot::sim
