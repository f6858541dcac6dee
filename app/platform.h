// The few operating-system calls of the program, each behind one small function.
//
// Threads: RestrictToFirstCpu and InstallQuitSignals on the window thread at start-up; the rest
// anywhere. Failures are returned as false and change nothing.
#ifndef QUNBOT_APP_PLATFORM_H_
#define QUNBOT_APP_PLATFORM_H_

#include <filesystem>
#include <functional>
#include <string>

class QObject;

namespace qunbot {

// Runs the whole process (every present and later thread) on the first processor it may use.
bool RestrictToFirstCpu();
// On SIGINT or SIGTERM, `quit` runs once on the thread of `context` (through its event loop).
// Unblocks the quit signals on the calling thread (see BlockQuitSignals).
bool InstallQuitSignals(QObject* context, std::function<void()> quit);
// True when a display is reachable for the window toolkit: a platform plugin other than xcb is
// chosen, or DISPLAY names an X server that accepts a connection (remote ones are assumed to),
// or, without either, WAYLAND_DISPLAY is set.
bool DisplayAvailable();

// The folder that holds the program ("" when it cannot be told).
std::filesystem::path ProgramFolder();
// True when `dir` is a folder in which a file can be made.
bool FolderWritable(const std::filesystem::path& dir);

// SIGINT and SIGTERM are held back until WaitForQuitSignal (headless) or InstallQuitSignals (the
// window) takes them. Call before any thread starts (the threads inherit the mask).
// WaitForQuitSignal returns the signal once one has come.
bool BlockQuitSignals();
int WaitForQuitSignal();

// One program per run folder: an exclusive lock on the file `qunbot.lock` in it, held until
// ReleaseRunFolder or the process ends (the system drops it then, also after a crash). The file
// tells who holds it ("pid 1234, started 2016-05-03 15:04:05"); it stays behind, harmless, when
// nobody does. False when another process holds the lock: `*holder` then says who (or why the
// lock could not be taken).
bool LockRunFolder(const std::filesystem::path& dir, std::string* holder);
void ReleaseRunFolder();

}  // namespace qunbot

#endif  // QUNBOT_APP_PLATFORM_H_
