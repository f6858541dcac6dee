// Starting the web console (console/console_server.h) for the program, with the window or headless.
//
// On success one line "console: http://127.0.0.1:PORT/#token=…" goes to the standard output (and,
// when `logUrl`, into the robot's log too, so the window shows it); a console bound beyond
// loopback (--console-listen) first prints a warning on the standard error.
//
// Threads: the program's main (or window) thread, before the robot starts.
#ifndef QUNBOT_APP_CONSOLE_START_H_
#define QUNBOT_APP_CONSOLE_START_H_

#include <memory>
#include <string>

#include "app/robot_app.h"
#include "console/console_server.h"

namespace qunbot {

// The running console, or null (and `error` says why) when it cannot listen.
std::unique_ptr<ConsoleServer> StartConsole(Robot& robot, const AppOptions& options, bool logUrl,
                                            std::string* error);

}  // namespace qunbot

#endif  // QUNBOT_APP_CONSOLE_START_H_
