// Flag-setting signal handlers.
#include "platform/signals.h"

#include <signal.h>

#include <initializer_list>

namespace kerblo {
namespace {

SignalFlags g_flags;

extern "C" void OnVisitSignal(int signal_number) {
  switch (signal_number) {
    case SIGHUP:
      g_flags.hangup = 1;
      break;
    case SIGINT:
      g_flags.interrupt = 1;
      break;
    default:
      g_flags.terminate = 1;
      break;
  }
}

}  // namespace

SignalFlags& ProcessSignalFlags() { return g_flags; }

void InstallSignalHandlers() {
  struct sigaction action = {};
  action.sa_handler = OnVisitSignal;
  sigemptyset(&action.sa_mask);
  // Restarted calls keep other code's blocking reads and writes whole; every wait
  // of the main line is bounded and looks at the flags after it.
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

bool HangupSignalled() { return g_flags.hangup != 0; }

void ClearSignalFlags() {
  g_flags.hangup = 0;
  g_flags.interrupt = 0;
  g_flags.terminate = 0;
}

}  // namespace kerblo
