#include "app/headless.h"

#include <cstdio>
#include <cstdlib>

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
  TimerDriver timers(robot.Model(), DefaultClock(), [&robot](RobotTimer timer) { robot.OnTimer(timer); });
  robot.Start(options.serveGroups);
  if (demo != nullptr) demo->Run(robot, 0);

  WaitForQuitSignal();
  if (demo != nullptr) demo->Stop();
  robot.Close();
  robot.RequestStop();
  if (!robot.WaitStopped(5000)) {
    // A worker still waits for the service; everything is saved, so end without waiting for it.
    std::fflush(nullptr);
    std::_Exit(0);
  }
  return 0;
}

}  // namespace qunbot
