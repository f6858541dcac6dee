// console_flood: the robot's resident memory and the operator's request latency while someone
// without the token floods the web console, and whether the robot keeps moderating meanwhile.
//
//   console_flood [QUNBOT] [SECONDS]   (QUNBOT: qunbot-headless beside this program; 10 s a flood)
//
// QUNBOT runs headless against the simulator (in this process, one group, the keyword rule on),
// logged in. For each flood — heads of 25,000 header lines, slow heads (one header line every 3 s
// on 300 connections), as many connections as can be opened, chunked bodies of 4 MiB — the
// operator asks GET /api/state every 20 ms; VmRSS of the robot is read every 100 ms, and a keyword
// message is sent to the group in the middle of the flood. Printed per flood: VmRSS before, the
// highest during, after; the operator's latency (p50, p99, max) and failed requests; the time the
// keyword message took to be removed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "robot/files/settings_file.h"
#include "bench/resident_memory.h"
#include "bench/sim_waits.h"
#include "sim/chat_sim.h"
#include "storage/invitation_store.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

long ResidentKb(pid_t pid) { return qunbot::bench::ResidentKb(std::to_string(pid)); }

using qunbot::bench::WaitFor;

int Connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval wait{20, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void SendAll(int fd, const std::string& bytes) {
  for (size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

std::string ReadToEnd(int fd) {
  std::string all;
  char buffer[16384];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
    all.append(buffer, static_cast<size_t>(n));
  return all;
}

// One request on a connection of its own, the answer read to the end; the status (0: none).
int Exchange(int port, const std::string& request) {
  const int fd = Connect(port);
  if (fd < 0) return 0;
  std::thread sender([&] { SendAll(fd, request); });
  const std::string answer = ReadToEnd(fd);
  ::shutdown(fd, SHUT_RDWR);
  sender.join();
  ::close(fd);
  return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

struct Flood {
  const char* name;
  int threads;
  std::function<void(int port, const std::atomic<bool>& stop)> run;
};

std::vector<Flood> Floods(int port) {
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  std::string lines = "GET /api/state HTTP/1.1\r\n" + host;
  for (int i = 0; i < 25000; ++i) lines += "X-Line-" + std::to_string(i) + ": 1\r\n";
  lines += "\r\n";
  std::string chunked =
      "POST /api/setting HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n";
  const std::string chunk(64 * 1024, 'x');
  for (int i = 0; i < 64; ++i) chunked += "10000\r\n" + chunk + "\r\n";
  chunked += "0\r\n\r\n";
  return {
      {"25,000 header lines", 2,
       [lines](int p, const std::atomic<bool>& stop) {
         while (!stop) Exchange(p, lines);
       }},
      {"slow heads (300, a line every 3 s)", 3,
       [host](int p, const std::atomic<bool>& stop) {
         std::deque<int> open;
         auto last = Clock::now();
         while (!stop) {
           while (open.size() < 100) {
             const int fd = Connect(p);
             if (fd < 0) break;
             SendAll(fd, "GET /api/state HTTP/1.1\r\n" + host);
             open.push_back(fd);
           }
           if (Clock::now() - last > std::chrono::seconds(3)) {
             last = Clock::now();
             for (auto it = open.begin(); it != open.end();) {
               char probe;
               if (::recv(*it, &probe, 1, MSG_DONTWAIT) == 0) {  // closed by the console
                 ::close(*it);
                 it = open.erase(it);
               } else {
                 SendAll(*it, "X-Slow: 1\r\n");
                 ++it;
               }
             }
           }
           std::this_thread::sleep_for(std::chrono::milliseconds(50));
         }
         for (int fd : open) ::close(fd);
       }},
      {"connections (as many as can be opened)", 2,
       [](int p, const std::atomic<bool>& stop) {
         std::deque<int> open;
         while (!stop) {
           const int fd = Connect(p);
           if (fd >= 0) open.push_back(fd);
           if (open.size() > 1000 || fd < 0) {
             ::close(open.front());
             open.pop_front();
           }
         }
         for (int fd : open) ::close(fd);
       }},
      {"chunked bodies of 4 MiB", 2,
       [chunked](int p, const std::atomic<bool>& stop) {
         while (!stop) Exchange(p, chunked);
       }},
  };
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
}

}  // namespace

int main(int argc, char** argv) {
  std::string program =
      (fs::canonical("/proc/self/exe").parent_path() / "qunbot-headless").string();
  int seconds = 10;
  if (argc > 1) program = argv[1];
  if (argc > 2) seconds = std::atoi(argv[2]);

  qunbot::sim::ChatSim sim;
  if (!sim.Start()) return 1;
  sim.SetAccount("小助手", "@robotself");
  const std::string group =
      sim.AddGroup({.nickName = "测试群",
                    .members = {{"@robotself", "小助手", "", 0}, {"@boss", "老板", "", 0}}});
  const fs::path run =
      fs::temp_directory_path() / ("qunbot-console-flood-" + std::to_string(::getpid()));
  fs::remove_all(run);
  fs::create_directories(run);
  {
    qunbot::InvitationStore create;
    create.OpenInvitationStore(run);
  }
  sim.WriteServiceFile(run / "service.ini");
  qunbot::Settings settings;  // the keyword rule on
  settings.SetOn(qunbot::Setting::kKeywordKick, true);
  settings.SetText(qunbot::Setting::kKeywords, "spam");
  qunbot::SaveSettingsFile(run, {settings, {}});

  const int port = [] {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
  }();
  std::vector<std::string> args = {program,          "--headless",
                                   "--run-dir",      run.string(),
                                   "--service",      (run / "service.ini").string(),
                                   "--serve-group",  "测试群",
                                   "--console-port", std::to_string(port)};
  std::vector<char*> argv2;
  for (std::string& arg : args) argv2.push_back(arg.data());
  argv2.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string output = (run / "output.txt").string();
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT,
                                   0600);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv2.data(), environ) != 0) {
    std::fprintf(stderr, "console_flood: cannot start %s\n", program.c_str());
    return 1;
  }
  auto requests = [&](const std::string& part) {
    int n = 0;
    for (const auto& request : sim.Requests()) n += request.url.find(part) != std::string::npos;
    return n;
  };
  if (!WaitFor([&] { return requests("/qrcode/") > 0; }, 30)) return 1;
  std::string token;  // from the address line
  {
    std::ifstream said(output);
    const std::string text((std::istreambuf_iterator<char>(said)),
                           std::istreambuf_iterator<char>());
    const size_t at = text.find("#token=");
    if (at == std::string::npos) return 1;
    token = text.substr(at + 7, text.find('\n', at) - at - 7);
  }
  sim.ScanQrCode();
  sim.ConfirmLogin();
  if (!WaitFor([&] { return requests("webwxsync") > 0; }, 60)) return 1;
  std::this_thread::sleep_for(std::chrono::seconds(3));

  const std::string operatorRequest =
      "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
      "\r\nAuthorization: Bearer " + token + "\r\nConnection: close\r\n\r\n";
  std::printf("console_flood: %s, %d s a flood, the operator asks every 20 ms\n", program.c_str(),
              seconds);
  std::printf("%-40s %8s %8s %8s %8s %9s %9s %9s %6s %10s\n", "flood", "RSS MiB", "max", "after",
              "growth", "p50 ms", "p99 ms", "max ms", "failed", "removal s");
  int member = 0;
  for (const Flood& flood : Floods(port)) {
    const long before = ResidentKb(pid);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < flood.threads; ++i) threads.emplace_back([&] { flood.run(port, stop); });
    std::vector<double> latencies;
    int failed = 0;
    long highest = before;
    double removal = -1;
    const std::string sender = "@spam" + std::to_string(++member);
    sim.AddMember(group, {sender, "广告" + std::to_string(member), "", 0});
    const size_t removedBefore = sim.RemovedMembers().size();
    const auto start = Clock::now();
    auto sentAt = start;
    bool sent = false;
    for (auto nextRss = start; Clock::now() - start < std::chrono::seconds(seconds);) {
      if (!sent && Clock::now() - start > std::chrono::seconds(seconds) / 3) {
        sim.InjectText(group, sender, "spam");
        sentAt = Clock::now();
        sent = true;
      }
      if (sent && removal < 0 && sim.RemovedMembers().size() > removedBefore)
        removal = std::chrono::duration<double>(Clock::now() - sentAt).count();
      const auto asked = Clock::now();
      if (Exchange(port, operatorRequest) != 200) ++failed;
      latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
      if (Clock::now() >= nextRss) {
        highest = std::max(highest, ResidentKb(pid));
        nextRss = Clock::now() + std::chrono::milliseconds(100);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop = true;
    for (std::thread& thread : threads) thread.join();
    if (sent && removal < 0 &&
        WaitFor([&] { return sim.RemovedMembers().size() > removedBefore; }, 30)) {
      removal = std::chrono::duration<double>(Clock::now() - sentAt).count();
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long after = ResidentKb(pid);
    std::printf("%-40s %8.1f %8.1f %8.1f %8.1f %9.1f %9.1f %9.1f %6d %10.2f\n", flood.name,
                before / 1024.0, highest / 1024.0, after / 1024.0, (highest - before) / 1024.0,
                Percentile(latencies, 0.5), Percentile(latencies, 0.99), Percentile(latencies, 1.0),
                failed, removal);
    std::fflush(stdout);
  }
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  sim.Stop();
  fs::remove_all(run);
  return 0;
}
