// Flag-setting signal handlers and their wake-up pipe.
#include "platform/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace kerblo {
namespace {

SignalFlags g_flags;
// The wake-up pipe: the handler writes a byte, the waits poll the read end.
int g_wake_read = -1;
int g_wake_write = -1;

extern "C" void OnVisitSignal(int signal_number) {
  switch (signal_number) {
    case SIGHUP:
      g_flags.hangup = true;
      break;
    case SIGINT:
      g_flags.interrupt = true;
      break;
    default:
      g_flags.terminate = true;
      break;
  }
  const int saved_errno = errno;
  const char byte = 1;
  // Non-blocking: a full pipe is readable already, so nothing is lost.
  if (g_wake_write >= 0) {
    [[maybe_unused]] const ssize_t n = ::write(g_wake_write, &byte, 1);
  }
  errno = saved_errno;
}

void OpenWakePipe() {
  if (g_wake_read >= 0) return;
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return;  // waits then end at their deadlines
  g_wake_read = fds[0];
  g_wake_write = fds[1];
}

}  // namespace

SignalFlags& ProcessSignalFlags() { return g_flags; }

void InstallSignalHandlers() {
  OpenWakePipe();
  struct sigaction action = {};
  action.sa_handler = OnVisitSignal;
  sigemptyset(&action.sa_mask);
  // Restarted calls keep other code's blocking reads and writes whole; every wait
  // polls the wake-up pipe and looks at the flags after it.
  action.sa_flags = SA_RESTART;
  for (const int signal_number : {SIGHUP, SIGINT, SIGTERM}) {
    ::sigaction(signal_number, &action, nullptr);
  }
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

bool VisitEndSignalled() { return g_flags.hangup || g_flags.interrupt || g_flags.terminate; }

bool HangupSignalled() { return g_flags.hangup; }

void ClearSignalFlags() {
  g_flags.hangup = false;
  g_flags.interrupt = false;
  g_flags.terminate = false;
  char drain[64];
  while (g_wake_read >= 0 && ::read(g_wake_read, drain, sizeof drain) > 0) {
  }
}

int SignalWakeFd() { return g_wake_read; }

}  // namespace kerblo
