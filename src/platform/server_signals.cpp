// The server's signals on signalfd(2).
#include "platform/server_signals.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace kerblo {
namespace {

// Lets a polling loop receive signals as data: the listed ones are blocked, queued on a signalfd
// and read back as flags. The mask and the ignored SIGPIPE carry over into a forked child, where
// ResetSignalsInChild has to undo them before another program is run.
constexpr int kServerSignalList[] = {SIGTERM, SIGINT, SIGHUP, SIGCHLD};

sigset_t ServerSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : kServerSignalList) sigaddset(&set, s);
  return set;
}

}  // namespace

int OpenServerSignals() {
  signal(SIGPIPE, SIG_IGN);
  const sigset_t set = ServerSignalSet();
  if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) return -1;
  return signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

ServerSignals TakeServerSignals(int fd) {
  ServerSignals taken;
  signalfd_siginfo info{};
  // Ends when the non-blocking read finds nothing more; the flags gather over all signals read, so
  // their order is lost.
  while (read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    const int s = static_cast<int>(info.ssi_signo);
    taken.stop = taken.stop || s == SIGTERM || s == SIGINT;
    taken.reload = taken.reload || s == SIGHUP;
    taken.child = taken.child || s == SIGCHLD;
  }
  return taken;
}

void ResetSignalsInChild() {
  for (const int s : kServerSignalList) signal(s, SIG_DFL);
  signal(SIGPIPE, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace kerblo
