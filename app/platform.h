// The few operating-system calls of the program, each behind one small function.
//
// No Qt. Threads: PrepareProcess and BlockQuitSignals first thing in main, RestrictToFirstCpu at
// start-up; the rest anywhere. Failures are returned as false and change nothing.
#ifndef QUNBOT_APP_PLATFORM_H_
#define QUNBOT_APP_PLATFORM_H_

#include <signal.h>

#include <filesystem>
#include <string>

namespace qunbot {

// The process's first step, before any file is opened or thread started:
//   - the standard descriptors 0, 1 and 2, when closed, are opened on /dev/null, so no file the
//     program opens later (the lock file, a log) can take their place and receive its output;
//   - files the program makes are its owner's only (umask 077): the logs, the database and its
//     copies, the settings, the QR picture, the console's token file hold what the operator did
//     not mean to share;
//   - a closed pipe or terminal on the output does not end the program (SIGPIPE ignored);
//   - the C library keeps at most two allocation arenas, so memory does not grow with each
//     thread that ever allocated (the console's handlers, the workers).
void PrepareProcess();
// Gives the allocator's free memory back to the system (after a login's large replies).
void ReturnFreeMemory();

// Runs the whole process (every present and later thread) on the first processor it may use.
bool RestrictToFirstCpu();
// True when a display is reachable for the window toolkit: a platform plugin other than xcb is
// chosen, or DISPLAY names an X server that accepts a connection (remote ones are assumed to),
// or, without either, WAYLAND_DISPLAY is set.
bool DisplayAvailable();

// The folder that holds the program ("" when it cannot be told).
std::filesystem::path ProgramFolder();
// True when `dir` is a folder in which a file can be made.
bool FolderWritable(const std::filesystem::path& dir);

// The quit signals — SIGHUP (a closed terminal or SSH session), SIGINT, SIGTERM and SIGQUIT — each
// run the closing steps once; they are held back until WaitForQuitSignal (headless) or the window's
// handler (app/window_signals.h) takes them. A second one while the closing steps run waits for
// them (it stays held back). Call BlockQuitSignals before any thread starts (the threads inherit
// the mask). WaitForQuitSignal returns the signal once one has come.
sigset_t QuitSignals();
bool BlockQuitSignals();
int WaitForQuitSignal();

// One program per run folder: an exclusive lock on the file `qunbot.lock` in it, held until
// ReleaseRunFolder or the process ends (the system drops it then, also after a crash). The file
// tells who holds it ("pid 1234, started 2016-05-03 15:04:05"); it stays behind, harmless, when
// nobody does. The file is made 0600 and opened without following a link (a link or anything but
// a regular file is refused), and only emptied once the lock is held. False when another process
// holds the lock: `*holder` then says who (or why the lock could not be taken).
bool LockRunFolder(const std::filesystem::path& dir, std::string* holder);
void ReleaseRunFolder();

}  // namespace qunbot

#endif  // QUNBOT_APP_PLATFORM_H_
