#include "app/console_start.h"

#include <cstdio>

#include "console/console_token.h"

namespace qunbot {

std::unique_ptr<ConsoleServer> StartConsole(Robot& robot, const AppOptions& options,
                                            std::string* error) {
  ConsoleOptions console;
  console.listen = options.consoleListen;
  console.port = std::max(options.consolePort, 0);
  if (!options.consoleTokenFile.empty() &&
      !TokenFromFile(options.consoleTokenFile, &console.token, error))
    return nullptr;
  auto server = std::make_unique<ConsoleServer>(robot, std::move(console));
  if (!server->LoopbackOnly()) {
    std::fprintf(
        stderr,
        "qunbot: warning: the web console listens on %s, not only on this machine: whoever reaches "
        "it with the token steers the robot; keep the token secret and the network trusted\n",
        options.consoleListen.c_str());
  }
  if (!server->Bind(error)) return nullptr;
  std::printf("console: %s\n", server->Url().c_str());
  std::fflush(stdout);
  return server;
}

}  // namespace qunbot
