/*
 * Builds the console's options from the program's, loading a kept token when a file is named. It
 * then creates and binds the server and prints its address on the standard output; null with error
 * set means no console.
 */
#include "app/console_start.h"

#include <cstdio>

#include "app/command_line.h"
#include "console/console_token.h"

namespace qunbot {

std::unique_ptr<ConsoleServer> StartConsole(Robot& robot, const AppOptions& options,
                                            std::string* error) {
  ConsoleOptions console;
  console.listen = options.consoleListen;
  // An unnamed port, -1, is clamped to 0, a free port.
  console.port = std::max(options.consolePort, 0);
  if (!options.consoleTokenFile.empty() &&
      !TokenFromFile(options.consoleTokenFile, &console.token, error))
    return nullptr;
  auto server = std::make_unique<ConsoleServer>(robot, std::move(console));
  // The warning is printed before binding, so it shows even when binding then fails.
  if (!server->LoopbackOnly()) {
    SayProblem("警告：网页控制台不只监听本机，任何能连到此地址并持有口令的人都能操作机器人；请保管好口令，只在可信的网络中使用",
               "warning: the web console listens on " + options.consoleListen);
  }
  if (!server->Bind(error)) return nullptr;
  // The address first on its line, so a script takes it from after the "：".
  std::printf("网页控制台：%s\n"
              "（用浏览器打开上面的地址即可查看和操作机器人；地址里的口令相当于密码，请勿外传）\n",
              server->Url().c_str());
  std::fflush(stdout);
  return server;
}

}  // namespace qunbot
