#include "app/headless.h"

#include <cstdio>
#include <cstdlib>

#include "app/console_start.h"
#include "app/demo.h"
#include "app/platform.h"
#include "app/terminal_view.h"
#include "schedule/timer_driver.h"
#include "webwx/webwx_client.h"

namespace qunbot {

int RunHeadless(const AppOptions& options, Demo* demo) {
  if (options.restrictToFirstCpu) RestrictToFirstCpu();
  WebWxClient client(options.service);
  Robot robot({.client = &client, .runDir = options.runDir});
  TerminalView view(robot.Model(), options.runDir, stdout);
  AppOptions withConsole = options;
  if (withConsole.consolePort < 0) withConsole.consolePort = 0;
  std::string error;
  std::unique_ptr<ConsoleServer> console = StartConsole(robot, withConsole, false, &error);
  if (!console) {
    std::fprintf(stderr, "qunbot: console: %s\n", error.c_str());
    return 2;
  }
  TimerDriver timers(robot.Model(), DefaultClock(), [&robot](RobotTimer timer) { robot.OnTimer(timer); });
  robot.Start(options.serveGroups);
  if (demo != nullptr) demo->Run(robot, 0);

  WaitForQuitSignal();
  if (demo != nullptr) demo->Stop();
  console->Stop();  // no request reaches the robot while it closes
  // A closing step that failed is in the log; the status tells a script.
  const int status = robot.Close().problems.empty() ? 0 : 1;
  robot.RequestStop();
  if (!robot.WaitStopped(5000)) {
    // A worker still waits for the service; everything is saved, so end without waiting for it.
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}

}  // namespace qunbot
