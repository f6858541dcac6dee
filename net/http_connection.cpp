/*
 * Opens a TCP connection to one HTTP endpoint, optionally through an HTTP proxy's CONNECT tunnel
 * and with TLS on top, and moves bytes over it under time limits. Open resolves the host
 * (localhost names locally, IP literals numerically, other names on a detached thread that can be
 * abandoned at the deadline), connects to the first address that answers, tunnels when TLS goes
 * through a proxy, then handshakes. The socket stays non-blocking throughout, so WriteAll, Read
 * and the handshake loop on the kernel's or OpenSSL's want-read and want-write answers and poll
 * between tries. TLS contexts are cached process-wide per trust settings, and a session from
 * NewSession can be passed to a later Open to resume. StillOpen checks an idle connection before
 * it is used again.
 */
#include "net/http_connection.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "net/text_helpers.h"
#include "net/tls_library.h"

namespace qunbot {
namespace {

using Clock = HttpConnection::Clock;

// Milliseconds left before `deadline` for poll: -1 for none, 0 once it has passed.
int MsLeft(Clock::time_point deadline) {
  // Time-point max is the "no deadline" marker; poll treats -1 as waiting without limit.
  if (deadline == Clock::time_point::max()) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Capped at 2^30 ms so the count fits an int; a deadline 1.5 s away gives 1500.
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// Waits until `fd` is ready for `events`: > 0 ready, 0 on time-out (`ms` < 0: no limit).
int WaitFor(int fd, short events, int ms) {
  pollfd entry{fd, events, 0};
  for (;;) {
    const int ready = ::poll(&entry, 1, ms);
    if (ready >= 0 || errno != EINTR) return ready < 0 ? 1 : ready;  // errors show on the next call
  }
}

std::string ErrnoText(int error) {
  char buffer[128];
  // The GNU strerror_r returns the text itself, which may be a static string rather than `buffer`.
  return ::strerror_r(error, buffer, sizeof buffer);
}

bool IsIpLiteral(const std::string& host) {
  unsigned char address[sizeof(in6_addr)];
  // The buffer is large enough for either family; true for dotted IPv4 or bare IPv6 text, while a
  // bracketed IPv6 form fails both.
  return ::inet_pton(AF_INET, host.c_str(), address) == 1 || ::inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// Writes to a socket whose reader has gone raise SIGPIPE; OpenSSL writes with write(2), so the
// signal is held back on this thread for the call and a SIGPIPE it raised is taken away.
class QuietSigpipe {
 public:
  QuietSigpipe() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // Records a SIGPIPE already pending before the call, so the destructor never takes away one
    // that was not raised during it.
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    // Blocks SIGPIPE on this thread only and keeps the old mask for the destructor.
    pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
  }
  ~QuietSigpipe() {
    // Only a SIGPIPE that became pending during the call is discarded; a zero timeout makes
    // sigtimedwait take it without waiting.
    if (!wasPending_) {
      sigset_t pending;
      sigpending(&pending);
      if (sigismember(&pending, SIGPIPE) == 1) {
        const timespec none{};
        sigtimedwait(&pipe_, nullptr, &none);
      }
    }
    // The mask is restored after the discard, so a SIGPIPE taken away is never delivered on
    // unblocking.
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }

 private:
  sigset_t pipe_;
  sigset_t previous_;
  bool wasPending_ = false;
};

// One name lookup that the caller may stop waiting for: the lookup thread frees what it finds
// when nobody waits any more.
struct Lookup {
  // Guards every field below, which both the lookup thread and the waiting caller touch.
  std::mutex mutex;
  std::condition_variable done;
  // Set by the lookup thread once `status` and `result` are filled.
  bool finished = false;
  // Set by the caller when it stops waiting; the lookup thread then frees its own result.
  bool abandoned = false;
  int status = 0;
  // Owned by the caller once `finished` is set.
  addrinfo* result = nullptr;
};

// Runs on the lookup's own thread.
void LookUp(std::shared_ptr<Lookup> lookup, std::string host, std::string service, addrinfo hints) {
  addrinfo* result = nullptr;
  // getaddrinfo runs without the lock held, so the caller can time out and mark the lookup
  // abandoned meanwhile.
  const int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &result);
  std::lock_guard<std::mutex> lock(lookup->mutex);
  // Nobody will read the result any more, so the lookup thread frees it itself.
  if (lookup->abandoned) {
    if (status == 0 && result != nullptr) ::freeaddrinfo(result);
    return;
  }
  lookup->status = status;
  // Only a successful lookup hands over a list; any other status leaves it null.
  lookup->result = status == 0 ? result : nullptr;
  lookup->finished = true;
  lookup->done.notify_all();
}

// The addresses of `host`, or empty with the reason in *error.
std::vector<sockaddr_storage> Resolve(const std::string& host, int port, Clock::time_point deadline,
                                      std::string* error) {
  std::vector<sockaddr_storage> addresses;
  auto add = [&addresses](const sockaddr* address, socklen_t length) {
    sockaddr_storage copy{};
    std::memcpy(&copy, address, std::min<size_t>(length, sizeof copy));
    addresses.push_back(copy);
  };
  const std::string_view name = host;
  // Names ending ".localhost" (e.g. "api.localhost") and "localhost" itself get the loopback
  // addresses without the resolver.
  const bool underLocalhost = name.size() > 10 && SameAsciiNoCase(name.substr(name.size() - 10), ".localhost");
  if (underLocalhost || SameAsciiNoCase(name, "localhost")) {
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<uint16_t>(port));
    v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    add(reinterpret_cast<sockaddr*>(&v4), sizeof v4);
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<uint16_t>(port));
    v6.sin6_addr = in6addr_loopback;
    add(reinterpret_cast<sockaddr*>(&v6), sizeof v6);
    return addresses;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // AI_NUMERICHOST first: an IP literal is parsed without the resolver and needs no lookup thread.
  hints.ai_flags = AI_NUMERICHOST;
  const std::string service = std::to_string(port);
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) {
    found = nullptr;
    // For a real name, AI_ADDRCONFIG returns only address families configured on this host.
    hints.ai_flags = AI_ADDRCONFIG;
    // A name: looked up on a thread of its own, so that a resolver that does not answer cannot
    // hold this exchange past its deadline.
    auto lookup = std::make_shared<Lookup>();
    try {
      // The thread holds its own copy of the shared_ptr, so the Lookup lives until whichever side
      // finishes last.
      std::thread(LookUp, lookup, host, service, hints).detach();
    } catch (const std::system_error&) {
      *error = "Could not resolve host: " + host + " (no thread for the lookup)";
      return {};
    }
    std::unique_lock<std::mutex> lock(lookup->mutex);
    // With no deadline the wait is unbounded; otherwise wait_until returns the predicate's value
    // when the deadline passes.
    const bool answered = deadline == Clock::time_point::max()
                              ? (lookup->done.wait(lock, [&] { return lookup->finished; }), true)
                              : lookup->done.wait_until(lock, deadline, [&] { return lookup->finished; });
    if (!answered) {
      // Set while the lock is held, so the lookup thread, which takes the same lock, sees it and
      // frees its own result.
      lookup->abandoned = true;
      *error = "Resolving timed out: " + host;
      return {};
    }
    // A failed lookup leaves `result` null, which gives the empty list and error below.
    found = lookup->result;
  }
  for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    add(entry->ai_addr, entry->ai_addrlen);
  }
  if (found != nullptr) ::freeaddrinfo(found);
  if (addresses.empty()) *error = "Could not resolve host: " + host;
  return addresses;
}

socklen_t LengthOf(const sockaddr_storage& address) {
  // Any family other than AF_INET6 is sized as IPv4.
  return address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

// A non-blocking socket connected to the first address that answers, or -1 (reason in *error).
int ConnectAny(const std::vector<sockaddr_storage>& addresses, const std::string& host, int port,
               Clock::time_point deadline, std::string* error) {
  std::string reason = "Couldn't connect to server";
  for (const sockaddr_storage& address : addresses) {
    // Non-blocking and close-on-exec from creation; every later wait goes through poll.
    const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      reason = ErrnoText(errno);
      continue;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    int status = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), LengthOf(address));
    if (status != 0 && errno == EINPROGRESS) {
      // A time-out ends the whole attempt, with no later address tried, because all addresses
      // share one deadline.
      if (WaitFor(fd, POLLOUT, MsLeft(deadline)) == 0) {
        ::close(fd);
        *error = "Failed to connect to " + host + " port " + std::to_string(port) + ": Connection timed out";
        return -1;
      }
      int result = 0;
      socklen_t length = sizeof result;
      ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &length);
      // SO_ERROR carries the outcome of the pending connect; copying it into errno lets the
      // failure text below come from it.
      status = result == 0 ? 0 : -1;
      errno = result;
    }
    if (status == 0) return fd;
    // The text reported is the reason of the last address tried.
    reason = ErrnoText(errno);
    ::close(fd);
  }
  *error = "Failed to connect to " + host + " port " + std::to_string(port) + ": " + reason;
  return -1;
}

// True when `dir` holds certificates under their subject hashes ("1a2b3c4d.0"), as
// update-ca-certificates leaves the system's.
bool IsHashedCertificateDir(const char* dir) {
  DIR* listing = dir != nullptr ? ::opendir(dir) : nullptr;
  if (listing == nullptr) return false;
  bool hashed = false;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    // Matches exactly eight lowercase hex digits then ".0": find_first_not_of returning 8 means
    // the first eight characters are hex; "1a2b3c4d.0" matches.
    if (name.size() == 10 && name.substr(8) == ".0" &&
        name.find_first_not_of("0123456789abcdef") == 8) {
      hashed = true;
      break;
    }
  }
  ::closedir(listing);
  return hashed;
}

// Trusts the system's certificates: from its hashed directory, where OpenSSL reads only the
// certificates a verification asks for, else from its bundle (every certificate parsed at once,
// about 1.4 MB).
bool TrustSystemStore(const TlsFunctions& tls, SSL_CTX* context) {
  // The environment variable whose name OpenSSL reports overrides its built-in directory, as
  // OpenSSL itself does.
  const char* fromEnvironment = std::getenv(tls.default_cert_dir_env());
  const char* dir = fromEnvironment != nullptr ? fromEnvironment : tls.default_cert_dir();
  // The hashed directory is used by itself; otherwise the default paths, including the bundle, are
  // loaded.
  if (IsHashedCertificateDir(dir)) return tls.ctx_set_default_verify_dir(context) == 1;
  return tls.ctx_set_default_verify_paths(context) == 1;
}

// The TLS settings shared by every connection with the same CA file (or system directory) and
// client certificate, made once (contexts are thread-safe once set up) and kept for the life of
// the process.
SSL_CTX* ContextFor(const TlsFunctions& tls, const HttpEndpoint& endpoint, std::string* error) {
  static std::mutex mutex;
  static std::map<std::string, SSL_CTX*> contexts;
  // The environment directory joins the key only when the system store is used, so changing that
  // variable gives a new context.
  const char* systemDir = endpoint.caFile.empty() ? std::getenv(tls.default_cert_dir_env()) : nullptr;
  const std::string key =
      endpoint.caFile + '\n' + endpoint.clientCertificate + '\n' + (systemDir != nullptr ? systemDir : "");
  std::lock_guard<std::mutex> lock(mutex);
  // A cached context is returned under the lock; entries are never removed or freed.
  if (auto it = contexts.find(key); it != contexts.end()) return it->second;
  SSL_CTX* context = tls.ctx_new(tls.client_method());
  if (context == nullptr) {
    *error = "SSL: couldn't create a context";
    return nullptr;
  }
  // A certificate that fails verification fails the handshake; there is no callback to override
  // it.
  tls.ctx_set_verify(context, SSL_VERIFY_PEER, nullptr);
  // A peer that closes without close_notify is read as end of stream rather than as an error.
  tls.ctx_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
  const bool trusted = endpoint.caFile.empty()
                           ? TrustSystemStore(tls, context)
                           : tls.ctx_load_verify_locations(context, endpoint.caFile.c_str(), nullptr) == 1;
  if (!trusted) {
    *error = "error setting certificate file: " + endpoint.caFile;
  } else if (!endpoint.clientCertificate.empty() &&
             (tls.ctx_use_certificate_chain_file(context, endpoint.clientCertificate.c_str()) != 1 ||
              tls.ctx_use_private_key_file(context, endpoint.clientCertificate.c_str(), SSL_FILETYPE_PEM) != 1)) {
    *error = "could not load PEM client certificate from " + endpoint.clientCertificate;
  } else {
    contexts.emplace(key, context);
    return context;
  }
  // A context that failed setup is freed and not cached, so the next call builds it afresh.
  tls.err_clear_error();
  tls.ctx_free(context);
  return nullptr;
}

// OpenSSL's reason for the last failure on this thread, "" when it gave none; clears its queue.
std::string OpenSslReason(const TlsFunctions& tls) {
  // Takes the earliest error in the thread's queue, then empties it.
  const unsigned long code = tls.err_get_error();
  tls.err_clear_error();
  if (code == 0) return {};
  char text[256];
  tls.err_error_string_n(code, text, sizeof text);
  return text;
}

}  // namespace

std::string HttpEndpoint::Key() const {
  // Differs for endpoints that differ in scheme, host, port, proxy, CA file or client certificate.
  return (tls ? "https://" : "http://") + host + ':' + std::to_string(port) + '\n' + proxy + '\n' + caFile +
         '\n' + clientCertificate;
}

std::unique_ptr<HttpConnection> HttpConnection::Open(const HttpEndpoint& endpoint, Clock::time_point deadline,
                                                     const TlsSessionPtr& resume, std::string* error) {
  std::string host = endpoint.host;
  int port = endpoint.port;
  if (!endpoint.proxy.empty()) {
    std::string proxy = endpoint.proxy;
    if (proxy.rfind("http://", 0) == 0) proxy.erase(0, 7);
    while (!proxy.empty() && proxy.back() == '/') proxy.pop_back();
    const size_t colon = proxy.rfind(':');
    // A ']' after the last colon means that colon belongs to a bare IPv6 literal such as "[::1]",
    // which then gets port 1080.
    const bool hasPort = colon != std::string::npos && proxy.find(']', colon) == std::string::npos;
    host = hasPort ? proxy.substr(0, colon) : proxy;
    port = hasPort ? std::atoi(proxy.c_str() + colon + 1) : 1080;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  }
  std::vector<sockaddr_storage> addresses = Resolve(host, port, deadline, error);
  if (addresses.empty()) {
    // Only a failed lookup is renamed for the proxy; a resolve time-out keeps its own message.
    if (!endpoint.proxy.empty() && error->rfind("Could not resolve host", 0) == 0) {
      *error = "Could not resolve proxy: " + host;
    }
    return nullptr;
  }
  const int fd = ConnectAny(addresses, host, port, deadline, error);
  if (fd < 0) return nullptr;
  std::unique_ptr<HttpConnection> connection(
      new HttpConnection(fd, endpoint.host + ':' + std::to_string(endpoint.port)));
  // CONNECT is sent only for TLS; a plain-HTTP endpoint with a proxy stays connected to the proxy
  // itself.
  if (endpoint.tls && !endpoint.proxy.empty() && !connection->Tunnel(endpoint, deadline, error)) return nullptr;
  if (endpoint.tls && !connection->Handshake(endpoint, deadline, resume, error)) return nullptr;
  return connection;
}

HttpConnection::~HttpConnection() {
  // The TLS object is freed before its socket is closed.
  if (ssl_ != nullptr) TlsLibrary()->ssl_free(static_cast<SSL*>(ssl_));
  if (fd_ >= 0) ::close(fd_);
}

bool HttpConnection::Tunnel(const HttpEndpoint& endpoint, Clock::time_point deadline, std::string* error) {
  // An IPv6 host is bracketed in the authority, e.g. "[::1]:443".
  const std::string authority = (endpoint.host.find(':') != std::string::npos ? "[" + endpoint.host + "]"
                                                                               : endpoint.host) +
                                ':' + std::to_string(endpoint.port);
  const std::string request = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n";
  if (!WriteAll(request, MsLeft(deadline), error)) return false;
  std::string reply;
  char byte = 0;
  // The proxy's headers are read up to 16384 bytes or to the blank line, whichever comes first.
  while (reply.size() < 16384 && reply.find("\r\n\r\n") == std::string::npos) {
    // A byte at a time: whatever follows the proxy's answer belongs to the TLS handshake.
    const long got = Read(&byte, 1, MsLeft(deadline), error);
    if (got <= 0) {
      if (got == 0) *error = "Proxy CONNECT aborted";
      return false;
    }
    reply += byte;
  }
  const size_t space = reply.find(' ');
  // The status is the number after the first space: "HTTP/1.1 200 Connection established" gives
  // 200; a reply with no space gives 0 and fails.
  const int status = space == std::string::npos ? 0 : std::atoi(reply.c_str() + space + 1);
  if (status < 200 || status > 299) {
    *error = "CONNECT tunnel failed, response " + std::to_string(status);
    return false;
  }
  return true;
}

bool HttpConnection::Handshake(const HttpEndpoint& endpoint, Clock::time_point deadline,
                               const TlsSessionPtr& resume, std::string* error) {
  const TlsFunctions* tls = TlsLibrary();
  if (tls == nullptr) {
    *error = "SSL: " + TlsLoadError();
    return false;
  }
  SSL_CTX* context = ContextFor(*tls, endpoint, error);
  if (context == nullptr) return false;
  SSL* ssl = tls->ssl_new(context);
  if (ssl == nullptr) {
    *error = "SSL: couldn't create a connection";
    return false;
  }
  // Stored before setup finishes, so the destructor frees it on any later failure.
  ssl_ = ssl;
  tls->set_fd(ssl, fd_);
  if (IsIpLiteral(endpoint.host)) {
    // An IP literal is checked against the certificate's addresses, and no server name is sent for
    // it.
    tls->param_set1_ip_asc(tls->get0_param(ssl), endpoint.host.c_str());
  } else {
    // Sends the name as SNI, and set1_host makes verification check the certificate against it.
    tls->ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
              const_cast<char*>(endpoint.host.c_str()));
    tls->set1_host(ssl, endpoint.host.c_str());
  }
  // OpenSSL's set_session takes its own reference to the session.
  if (resume) tls->set_session(ssl, static_cast<SSL_SESSION*>(resume.get()));
  QuietSigpipe quiet;
  for (;;) {
    // Clearing the error queue and errno makes any reason read after a failure belong to this
    // attempt.
    tls->err_clear_error();
    errno = 0;
    const int status = tls->connect(ssl);
    if (status == 1) return true;
    const int reason = tls->get_error(ssl, status);
    short events = 0;
    if (reason == SSL_ERROR_WANT_READ) events = POLLIN;
    if (reason == SSL_ERROR_WANT_WRITE) events = POLLOUT;
    if (events != 0) {
      // Every wait draws on the same deadline, so the deadline bounds the whole handshake.
      if (WaitFor(fd_, events, MsLeft(deadline)) == 0) {
        *error = "SSL connection timeout: " + peer_;
        return false;
      }
      continue;
    }
    // The verify result tells a certificate problem apart from other handshake failures.
    const long verified = tls->get_verify_result(ssl);
    if (verified == X509_V_ERR_HOSTNAME_MISMATCH || verified == X509_V_ERR_IP_ADDRESS_MISMATCH) {
      *error = "SSL: no alternative certificate subject name matches target host name '" + endpoint.host + "'";
    } else if (verified != X509_V_OK) {
      *error = std::string("SSL certificate problem: ") + tls->verify_error_string(verified);
    } else {
      std::string detail = OpenSslReason(*tls);
      if (detail.empty()) detail = errno != 0 ? ErrnoText(errno) : "SSL_ERROR_SYSCALL";
      *error = "OpenSSL SSL_connect: " + detail + " in connection to " + peer_;
    }
    tls->err_clear_error();
    return false;
  }
}

bool HttpConnection::WriteAll(std::string_view bytes, int stallMs, std::string* error) {
  // TLS is used only once Handshake has made `ssl_`; otherwise bytes go straight to the socket.
  const TlsFunctions* tls = ssl_ != nullptr ? TlsLibrary() : nullptr;
  std::unique_ptr<QuietSigpipe> quiet;
  if (tls != nullptr) quiet = std::make_unique<QuietSigpipe>();
  while (!bytes.empty()) {
    short waitFor = POLLOUT;
    if (tls != nullptr) {
      auto* ssl = static_cast<SSL*>(ssl_);
      tls->err_clear_error();
      errno = 0;
      // Each SSL_write gets at most 1 MiB so the length fits an int.
      const int chunk = static_cast<int>(std::min<size_t>(bytes.size(), 1 << 20));
      const int sent = tls->write(ssl, bytes.data(), chunk);
      if (sent > 0) {
        bytes.remove_prefix(static_cast<size_t>(sent));
        continue;
      }
      const int reason = tls->get_error(ssl, sent);
      // A TLS write may first need to read from the peer, so the wait is then for input.
      if (reason == SSL_ERROR_WANT_READ) {
        waitFor = POLLIN;
      } else if (reason != SSL_ERROR_WANT_WRITE) {
        const std::string detail = OpenSslReason(*tls);
        *error = "Send failure: " + (errno != 0 ? ErrnoText(errno) : detail.empty() ? "SSL_write failed" : detail);
        return false;
      }
    } else {
      // MSG_NOSIGNAL keeps plain sends from raising SIGPIPE, so this path needs no QuietSigpipe.
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent > 0) {
        bytes.remove_prefix(static_cast<size_t>(sent));
        continue;
      }
      if (sent < 0 && errno == EINTR) continue;
      if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        *error = "Send failure: " + ErrnoText(errno);
        return false;
      }
    }
    // `stallMs` bounds each wait, not the whole write: with 30000 a write stalled for 30 s fails,
    // while a slow but steady one goes on; 0 or less means no limit.
    if (WaitFor(fd_, waitFor, stallMs > 0 ? stallMs : -1) == 0) {
      *error = "Operation timed out while sending the request";
      return false;
    }
  }
  return true;
}

long HttpConnection::Read(char* buffer, size_t size, int stallMs, std::string* error) {
  const TlsFunctions* tls = ssl_ != nullptr ? TlsLibrary() : nullptr;
  std::unique_ptr<QuietSigpipe> quiet;
  if (tls != nullptr) quiet = std::make_unique<QuietSigpipe>();
  for (;;) {
    short waitFor = POLLIN;
    if (tls != nullptr) {
      auto* ssl = static_cast<SSL*>(ssl_);
      tls->err_clear_error();
      errno = 0;
      const int got = tls->read(ssl, buffer, static_cast<int>(std::min<size_t>(size, 1 << 30)));
      if (got > 0) return got;
      const int reason = tls->get_error(ssl, got);
      // A clean TLS close is reported as end of stream (0).
      if (reason == SSL_ERROR_ZERO_RETURN) return 0;
      if (reason == SSL_ERROR_WANT_WRITE) {
        waitFor = POLLOUT;
      } else if (reason != SSL_ERROR_WANT_READ) {
        const std::string detail = OpenSslReason(*tls);
        // A SYSCALL error with neither errno nor a queued reason is a bare close by the peer,
        // treated as end of stream.
        if (reason == SSL_ERROR_SYSCALL && errno == 0 && detail.empty()) return 0;
        *error = "Recv failure: " + (errno != 0 ? ErrnoText(errno) : detail.empty() ? "SSL_read failed" : detail);
        return -1;
      }
    } else {
      const ssize_t got = ::recv(fd_, buffer, size, 0);
      // recv returning 0 means the peer closed, passed on as 0.
      if (got >= 0) return got;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        *error = "Recv failure: " + ErrnoText(errno);
        return -1;
      }
    }
    if (WaitFor(fd_, waitFor, stallMs > 0 ? stallMs : -1) == 0) {
      *error = "Operation timed out while waiting for the reply";
      return -1;
    }
  }
}

bool HttpConnection::StillOpen() {
  pollfd entry{fd_, POLLIN, 0};
  // A zero timeout makes this a check that never waits.
  if (::poll(&entry, 1, 0) == 0) return true;  // nothing arrived: open
  if ((entry.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
  if (ssl_ == nullptr) {
    char byte = 0;
    const ssize_t got = ::recv(fd_, &byte, 1, MSG_PEEK);
    // On plain TCP any readable data or end of stream makes the idle connection unusable; only
    // "would block" counts as open.
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  // TLS: what arrived may be a session ticket, which is no reason to give the connection up.
  const TlsFunctions* tls = TlsLibrary();
  QuietSigpipe quiet;
  char byte = 0;
  tls->err_clear_error();
  // Reading one byte lets OpenSSL process records such as session tickets; a byte of real data or
  // a close makes the connection count as not open.
  const int got = tls->read(static_cast<SSL*>(ssl_), &byte, 1);
  const bool open = got <= 0 && tls->get_error(static_cast<SSL*>(ssl_), got) == SSL_ERROR_WANT_READ;
  tls->err_clear_error();
  return open;
}

TlsSessionPtr HttpConnection::NewSession() {
  // A session is handed out at most once per connection.
  if (ssl_ == nullptr || sessionGiven_) return nullptr;
  sessionGiven_ = true;
  const TlsFunctions* tls = TlsLibrary();
  // get1_session takes a reference, which is released once the copy is made.
  SSL_SESSION* live = tls->get1_session(static_cast<SSL*>(ssl_));
  if (live == nullptr) return nullptr;
  // A copy: OpenSSL marks a connection's own session as not resumable when that connection fails,
  // and the copy must survive this connection's end, however it ends.
  SSL_SESSION* copy = tls->session_dup(live);
  tls->session_free(live);
  if (copy == nullptr) return nullptr;
  // The deleter frees the copy through the loaded library whenever the last holder lets it go.
  return TlsSessionPtr(copy, [](void* s) { TlsLibrary()->session_free(static_cast<SSL_SESSION*>(s)); });
}

}  // namespace qunbot
