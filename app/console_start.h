// Starting the web console (console/console_server.h) for the program, with the window or headless.
//
// The token is new at every start, or the one kept in the token file (--console-token-file).
// On success the line "网页控制台：http://127.0.0.1:PORT/#token=…" (the address after the "："),
// and a line that says what to do with it, go to the standard output, and nowhere else: not the
// log, the running log or the exit copy, which are files in the run folder. A console bound beyond
// loopback (--console-listen) first prints a warning on the standard error.
//
// Threads: the program's main (or window) thread, before the robot starts.
#ifndef QUNBOT_APP_CONSOLE_START_H_
#define QUNBOT_APP_CONSOLE_START_H_

#include <memory>
#include <string>

#include "app/app_options.h"
#include "console/console_server.h"

namespace qunbot {

// The console, bound but not yet answering (call Serve once the robot has started: a change must
// not reach it before its settings are loaded), or null (and `error` says why) when the token file
// cannot be used or the address cannot be bound.
std::unique_ptr<ConsoleServer> StartConsole(Robot& robot, const AppOptions& options,
                                            std::string* error);

}  // namespace qunbot

#endif  // QUNBOT_APP_CONSOLE_START_H_
