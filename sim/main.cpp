// chatsim: the chat-service simulator as a program.
//
//   chatsim [--port N] [--write-service FILE] [--scenario default]
//
// Prints "port N" once it serves, then runs until SIGINT or SIGTERM. Prints no ticket or cookie.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/chat_sim.h"

namespace {

int Usage(const char* why) {
  std::fprintf(stderr, "chatsim: %s\nusage: chatsim [--port N] [--write-service FILE] [--scenario default]\n", why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  qunbot::sim::Options options;
  std::string serviceFile;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool hasValue = i + 1 < argc;
    if (arg == "--port" && hasValue) {
      char* end = nullptr;
      long port = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || port < 0 || port > 65535) return Usage("--port wants a number from 0 to 65535");
      options.port = static_cast<int>(port);
    } else if (arg == "--write-service" && hasValue) {
      serviceFile = argv[++i];
    } else if (arg == "--scenario" && hasValue) {
      if (std::strcmp(argv[++i], "default") != 0) return Usage("the only scenario is \"default\"");
      options.seedDefaultScenario = true;
    } else {
      return Usage(("unknown or incomplete argument: " + arg).c_str());
    }
  }

  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);  // the server threads inherit the mask

  qunbot::sim::ChatSim sim(options);
  if (!sim.Start()) {
    std::fprintf(stderr, "chatsim: cannot start (certificates or port %d)\n", options.port);
    return 1;
  }
  if (!serviceFile.empty() && !sim.WriteServiceFile(serviceFile)) {
    std::fprintf(stderr, "chatsim: cannot write %s\n", serviceFile.c_str());
    return 1;
  }
  std::printf("port %d\n", sim.Port());
  std::fflush(stdout);
  int received = 0;
  sigwait(&stopSignals, &received);
  sim.Stop();
  return 0;
}
