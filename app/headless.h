// `qunbot --headless`: the robot without a window and without a display, for a server.
//
// The terminal is its view (app/terminal_view.h): every log line on the output with its time, the
// login QR code in half blocks (also saved as 登录二维码.png in the run folder). The timers run on
// the same policy as the window's (schedule/timer_driver.h). Settings, ticked groups and admins
// come from the run folder as with the window; `serveGroups` adds group names to serve. SIGINT or
// SIGTERM runs the closing steps once (backup, log file, 配置.ini) and the program ends with status
// 0, or 1 when a closing step failed (the log says which). The web console
// (console/console_server.h) is served on a free port unless one is named; through it an operator
// ticks groups, runs the lists' menu commands and answers questions, as at a window.
//
// Threads: call on the main thread after BlockQuitSignals (before any other thread started), with a
// QCoreApplication alive (no display and no event loop: without one Qt cannot unload the image
// plugins that read the QR picture in a safe order at exit).
#ifndef QUNBOT_APP_HEADLESS_H_
#define QUNBOT_APP_HEADLESS_H_

#include "app/robot_app.h"

namespace qunbot {

class Demo;

// Runs until a quit signal; returns the exit status. `demo` (may be null) plays its script.
int RunHeadless(const AppOptions& options, Demo* demo);

}  // namespace qunbot

#endif  // QUNBOT_APP_HEADLESS_H_
