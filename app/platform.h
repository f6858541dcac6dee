// The few operating-system calls of the program, each behind one small function.
//
// Threads: RestrictToFirstCpu and InstallQuitSignals on the window thread at start-up; the rest
// anywhere. Failures are returned as false and change nothing.
#ifndef QUNBOT_APP_PLATFORM_H_
#define QUNBOT_APP_PLATFORM_H_

#include <functional>

class QObject;

namespace qunbot {

// Runs the whole process (every present and later thread) on the first processor it may use.
bool RestrictToFirstCpu();
// On SIGINT or SIGTERM, `quit` runs once on the thread of `context` (through its event loop).
bool InstallQuitSignals(QObject* context, std::function<void()> quit);
// True when a display is reachable for the window toolkit: a platform plugin other than xcb is
// chosen, or DISPLAY names an X server that accepts a connection (remote ones are assumed to),
// or, without either, WAYLAND_DISPLAY is set.
bool DisplayAvailable();

}  // namespace qunbot

#endif  // QUNBOT_APP_PLATFORM_H_
