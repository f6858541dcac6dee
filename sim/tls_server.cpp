/*
 * Runs an HTTPS server bound to loopback. Start loads the certificate and key into an SSL context,
 * binds a socket and starts AcceptLoop, which polls that socket and gives each accepted connection
 * to a detached Serve thread. Serve completes the TLS handshake, reads requests through
 * HttpReader, calls the handler and writes each response. openFds_ and active_, guarded by mutex_,
 * track the live connections, so Stop can shut their sockets down and wait on idle_ until every
 * Serve thread has finished.
 */
#include "sim/tls_server.h"

#include "sim/http_reader.h"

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

// A connection accepted beyond this many is closed straight away, without a handshake.
constexpr int kMaxConnections = 256;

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
    // A status not listed here is sent with the generic reason "Status".
    default: return "Status";
  }
}

bool WriteAll(SSL* ssl, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    // Each SSL_write is capped at 1 MiB so the length fits an int, and the loop goes on after
    // partial writes.
    int n = SSL_write(ssl, data.data() + done, static_cast<int>(std::min<std::size_t>(data.size() - done, 1 << 20)));
    // Any error or closed peer gives up at once, without a retry.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// This is a linear scan, and the first match wins; a header that is absent and one that is empty
// both give "".
std::string HttpRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (EqualsNoCase(key, name)) return value;
  }
  return "";
}

TlsServer::~TlsServer() { Stop(); }

bool TlsServer::Start(const std::filesystem::path& certFile, const std::filesystem::path& keyFile, int port,
                      HttpHandler handler) {
  // A second Start on a running server fails and leaves the running one untouched.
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
  // getsockname below reads back the bound port, so a port of 0 reports the one the system chose.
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
  // running_ is set before the thread starts so that AcceptLoop's loop runs.
  acceptThread_ = std::thread(&TlsServer::AcceptLoop, this);
  return true;
}

void TlsServer::Stop() {
  // The exchange makes Stop run once; the destructor after an explicit Stop returns here.
  if (!running_.exchange(false)) return;
  // Joining first means no connection is added after the open sockets are shut down below.
  if (acceptThread_.joinable()) acceptThread_.join();
  close(listenFd_);
  listenFd_ = -1;
  std::unique_lock<std::mutex> lock(mutex_);
  // Shutdown rather than close: each Serve thread closes its own fd, and shutdown only wakes its
  // blocked reads and writes.
  for (int fd : openFds_) shutdown(fd, SHUT_RDWR);
  idle_.wait(lock, [this] { return active_ == 0; });
  lock.unlock();
  // The context is freed only after every connection has freed its SSL object.
  SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
  ctx_ = nullptr;
}

void TlsServer::AcceptLoop() {
  while (running_) {
    pollfd p{listenFd_, POLLIN, 0};
    // The 100 ms timeout lets the loop recheck running_, so Stop waits about that long for the
    // join.
    if (poll(&p, 1, 100) <= 0) continue;
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // These 30-second timeouts end the blocking reads and writes of a silent peer, so its thread
    // does not hang forever.
    timeval timeout{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (active_ >= kMaxConnections) {
        close(fd);
        continue;
      }
      // The fd is registered before its thread starts, so a Stop that begins in between can still
      // shut it down.
      openFds_.insert(fd);
      ++active_;
    }
    std::thread(&TlsServer::Serve, this, fd).detach();
  }
}

void TlsServer::Serve(int fd) {
  // Pre-increment numbers connections from 1.
  const int connection = ++connections_;
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
  SSL_set_fd(ssl, fd);
  bool clean = false;
  if (SSL_accept(ssl) == 1) {
    // The reader pulls up to 16 KiB per SSL_read and reports false on an error or a close.
    HttpReader reader([ssl](std::string& buffer) {
      char chunk[16384];
      int n = SSL_read(ssl, chunk, sizeof chunk);
      if (n <= 0) return false;
      buffer.append(chunk, static_cast<std::size_t>(n));
      return true;
    });
    for (;;) {
      HttpRequest req;
      // The callback sends the interim 100 Continue when the reader asks for it, before the body
      // is read.
      HttpReader::Result result = reader.Read(req, [ssl] { return WriteAll(ssl, "HTTP/1.1 100 Continue\r\n\r\n"); });
      if (result == HttpReader::kEnd) {
        clean = true;
        break;
      }
      if (result == HttpReader::kTooLarge) {
        WriteAll(ssl, "HTTP/1.1 413 Payload Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        clean = true;
        break;
      }
      // Any other result, such as a malformed request, ends the connection without a TLS
      // close_notify.
      if (result != HttpReader::kRequest) break;
      const char* sni = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
      req.serverName = sni != nullptr ? sni : "";
      req.connection = connection;
      req.tlsResumed = SSL_session_reused(ssl) == 1;
      HttpResponse res = handler_(req);
      // A Stop that arrives while the handler runs also drops the answer.
      if (res.drop || !running_) break;
      // The connection is kept open unless the client sent "Connection: close".
      bool keepAlive = !EqualsNoCase(req.Header("Connection"), "close");
      std::string out = "HTTP/1.1 " + std::to_string(res.status) + " " + Reason(res.status) + "\r\n";
      for (const auto& [key, value] : res.headers) out += key + ": " + value + "\r\n";
      // Content-Length is always added after the handler's headers.
      out += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
      out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
      out += res.body;
      if (!WriteAll(ssl, out)) break;
      if (!keepAlive) {
        clean = true;
        break;
      }
    }
  }
  // close_notify is sent only after an orderly end, never after a failed read or write.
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
