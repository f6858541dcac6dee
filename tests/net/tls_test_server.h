// An HTTPS server on 127.0.0.1 for the HTTP tests, with a CA and a server certificate made at
// start (openssl command line, in a fresh temporary folder). The server certificate names
// "localhost" and 127.0.0.1. Handlers are added before Start; Stop (or the destructor) ends it.
#ifndef QUNBOT_TESTS_NET_TLS_TEST_SERVER_H_
#define QUNBOT_TESTS_NET_TLS_TEST_SERVER_H_

#include <httplib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace qunbot::testing {

// Each server lives in its own folder under the temp directory, named from the process id and a
// process-wide counter, so servers in one run or in parallel runs do not share key files.
class TlsTestServer {
 public:
  TlsTestServer() {
    dir_ = std::filesystem::temp_directory_path() /
           ("qunbot_tls_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    std::filesystem::create_directories(dir_);
    // The last signing step reads this file through -extfile.
    std::ofstream(dir_ / "san.ext") << "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
    const std::string d = dir_.string();
    // The && chain stops at the first failing openssl step, and the exit status of the whole chain
    // decides ok_. The certificates last two days.
    const std::string script =
        "(cd '" + d + "' && "
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
        "-keyout ca.key -out ca.pem -days 2 -subj '/CN=qunbot test CA' && "
        "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
        "-keyout server.key -out server.csr -subj '/CN=localhost' && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
        "-out server.pem -days 2 -extfile san.ext)";
    // If anything fails, ok_ is false and server_ may stay null. Start then returns false, and
    // Http() must not be called.
    ok_ = std::system((script + " >/dev/null 2>&1").c_str()) == 0;
    if (ok_) {
      server_ = std::make_unique<httplib::SSLServer>((dir_ / "server.pem").c_str(),
                                                     (dir_ / "server.key").c_str());
      ok_ = server_->is_valid();
    }
  }
  ~TlsTestServer() {
    Stop();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  bool Ok() const { return ok_; }
  httplib::SSLServer& Http() { return *server_; }
  std::string CaFile() const { return (dir_ / "ca.pem").string(); }
  int Port() const { return port_; }
  std::string Url(const std::string& path) const {
    return "https://localhost:" + std::to_string(port_) + path;
  }

  bool Start() {
    if (!ok_) return false;
    // The server binds a free port on loopback only. Url still names localhost, which the
    // certificate carries.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return false;
    // listen_after_bind blocks this thread until Stop. The loop polls is_running every 10 ms for
    // at most 500 rounds, about five seconds.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    for (int i = 0; i < 500 && !server_->is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return server_->is_running();
  }

  // The destructor calls Stop as well. The joinable check keeps a second call from joining the
  // thread again.
  void Stop() {
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
  }

 private:
  static inline std::atomic<int> counter_{0};
  std::filesystem::path dir_;
  bool ok_ = false;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace qunbot::testing

#endif  // QUNBOT_TESTS_NET_TLS_TEST_SERVER_H_
