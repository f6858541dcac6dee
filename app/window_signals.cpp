#include "app/window_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>

#include "app/platform.h"

namespace qunbot {
namespace {

int quit_pipe[2] = {-1, -1};

void OnQuitSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(quit_pipe[1], &byte, 1);
}

}  // namespace

bool InstallQuitSignals(QObject* context, std::function<void()> quit) {
  if (quit_pipe[0] >= 0) return false;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, quit_pipe) != 0) return false;
  // The signal handler must never block on a full pipe.
  ::fcntl(quit_pipe[1], F_SETFL, ::fcntl(quit_pipe[1], F_GETFL) | O_NONBLOCK);
  auto* notifier = new QSocketNotifier(quit_pipe[0], QSocketNotifier::Read, context);
  QObject::connect(notifier, &QSocketNotifier::activated, context, [notifier, quit] {
    char byte;
    [[maybe_unused]] const auto got = ::read(quit_pipe[0], &byte, 1);
    notifier->setEnabled(false);  // once
    quit();
  });
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  bool installed = true;
  for (const int signal : {SIGHUP, SIGINT, SIGTERM, SIGQUIT})
    installed = sigaction(signal, &action, nullptr) == 0 && installed;
  // A quit signal kept blocked since start-up (BlockQuitSignals) is delivered here, to this
  // thread, now that it has a handler.
  const sigset_t held = QuitSignals();
  pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
  return installed;
}

}  // namespace qunbot
