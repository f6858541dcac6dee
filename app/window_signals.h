// The quit signals (app/platform.h: SIGHUP, SIGINT, SIGTERM, SIGQUIT) for the program with its
// window: the first one runs `quit` once on the thread of `context`, through its event loop (the
// window closes as the operator would close it: the closing steps run once); later ones change
// nothing, so they wait for the closing steps.
//
// Threads: the window thread, after BlockQuitSignals; unblocks the quit signals on this thread.
#ifndef QUNBOT_APP_WINDOW_SIGNALS_H_
#define QUNBOT_APP_WINDOW_SIGNALS_H_

#include <functional>

class QObject;

namespace qunbot {

bool InstallQuitSignals(QObject* context, std::function<void()> quit);

}  // namespace qunbot

#endif  // QUNBOT_APP_WINDOW_SIGNALS_H_
