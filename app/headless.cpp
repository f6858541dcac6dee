#include "app/headless.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/command_line.h"
#include "app/console_start.h"
#include "app/notifier.h"
#include "app/platform.h"
#include "app/terminal_view.h"
#include "robot/robot.h"
#include "schedule/timer_driver.h"
#include "webwx/webwx_client.h"

namespace qunbot {

int RunHeadless(const AppOptions& options, std::function<void(Robot&)> started,
                std::function<void()> stopping) {
  if (options.restrictToFirstCpu) RestrictToFirstCpu();
  WebWxClient client(options.service);
  Robot robot({.client = &client, .runDir = options.runDir});
  TerminalView view(robot.Model(), options.runDir, stdout);
  AppOptions withConsole = options;
  if (withConsole.consolePort < 0) withConsole.consolePort = 0;
  std::string error;
  std::unique_ptr<ConsoleServer> console = StartConsole(robot, withConsole, &error);
  if (!console) {
    SayProblem("网页控制台无法启动", "console: " + error);
    return 2;
  }
  std::optional<Notifier> notifier;
  if (!options.notifyUrl.empty()) notifier.emplace(robot.Context(), options.notifyUrl);
  // A login's large replies (the contact list) are freed once the groups are listed: give that
  // memory back, at most once every ten seconds.
  auto lastTrim = std::chrono::steady_clock::time_point();
  const int trimmer = robot.Model().Subscribe([&lastTrim](const Change& change) {
    if (change.kind != ChangeKind::kGroups) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastTrim < std::chrono::seconds(10)) return;
    lastTrim = now;
    ReturnFreeMemory();
  });
  TimerDriver timers(robot.Model(), DefaultClock(),
                     [&robot](RobotTimer timer) { robot.OnTimer(timer); });
  robot.Start(options.serveGroups);
  console->Serve();
  if (started) started(robot);

  WaitForQuitSignal();
  if (stopping) stopping();
  console->Stop();  // no request reaches the robot while it closes
  robot.Model().Unsubscribe(trimmer);
  // A closing step that failed is in the log; the status tells a script.
  const int status = robot.Close().problems.empty() ? 0 : 1;
  if (notifier) notifier->Stopped(5000);
  robot.RequestStop();
  if (!robot.WaitStopped(5000)) {
    // A worker still waits for the service; everything is saved, so end without waiting for it.
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}

}  // namespace qunbot
