// `qunbot --headless` (and the lean program `qunbot-headless`): the robot without a window and
// without a display, for a server.
//
// The terminal is its view (app/terminal_view.h): every log line on the output with its time, the
// login QR code in half blocks (also saved as 登录二维码.png in the run folder). The timers run on
// the same policy as the window's (schedule/timer_driver.h). Settings, ticked groups and admins
// come from the run folder as with the window; `serveGroups` adds group names to serve. A quit
// signal (SIGHUP, SIGINT, SIGTERM, SIGQUIT) runs the closing steps once (backup, log file,
// 配置.ini) and the program ends with status 0, or 1 when a closing step failed (the log says
// which). The terminal is told in Chinese that the program is closing and, at the end, what was
// saved where ("qunbot：已退出（设置已保存到 配置.ini；数据库已备份为 …）"); each failed step is said
// on the standard error. The web console (console/console_server.h) is
// served on a free port unless one is named; through it an operator ticks groups, runs the lists'
// menu commands and answers questions, as at a window. With a notify URL, what needs the operator
// is posted there (app/notifier.h).
//
// No Qt. Threads: call on the main thread after PrepareProcess and BlockQuitSignals (before any
// other thread started).
#ifndef QUNBOT_APP_HEADLESS_H_
#define QUNBOT_APP_HEADLESS_H_

#include <functional>

#include "app/app_options.h"

namespace qunbot {

class Robot;

// Runs until a quit signal; returns the exit status. `started` (may be null) runs once the robot
// has started, `stopping` when the quit signal has come, before the closing steps.
int RunHeadless(const AppOptions& options, std::function<void(Robot&)> started = {},
                std::function<void()> stopping = {});

}  // namespace qunbot

#endif  // QUNBOT_APP_HEADLESS_H_
