#include "app/console_start.h"

#include <cstdio>

#include "net/local_text_codec.h"

namespace qunbot {

std::unique_ptr<ConsoleServer> StartConsole(Robot& robot, const AppOptions& options, bool logUrl,
                                            std::string* error) {
  auto console = std::make_unique<ConsoleServer>(
      robot,
      ConsoleOptions{.listen = options.consoleListen, .port = std::max(options.consolePort, 0)});
  if (!console->LoopbackOnly()) {
    std::fprintf(
        stderr,
        "qunbot: warning: the web console listens on %s, not only on this machine: whoever reaches "
        "it with the token steers the robot; keep the token secret and the network trusted\n",
        options.consoleListen.c_str());
  }
  if (!console->Start(error)) return nullptr;
  const std::string line = "console: " + console->Url();
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  if (logUrl) robot.Model().Log(Utf8ToLocal(line) + "\r\n");
  return console;
}

}  // namespace qunbot
