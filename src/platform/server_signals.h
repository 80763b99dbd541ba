// The game server's signals as a descriptor to poll: a stop, a reload, or a
// child that has ended, taken from one signalfd in the server's own loop.
#pragma once

namespace kerblo {

// What the server is asked by a signal.
struct ServerSignals {
  bool stop = false;    // SIGTERM or SIGINT
  bool reload = false;  // SIGHUP
  bool child = false;   // SIGCHLD: a child has ended
};

// Blocks SIGTERM, SIGINT, SIGHUP and SIGCHLD and returns a descriptor that is
// readable when one came (signalfd); SIGPIPE is ignored. -1 on failure.
int OpenServerSignals();
// Takes what has come on the descriptor, without waiting.
ServerSignals TakeServerSignals(int fd);
// Gives a child the signal mask and actions a fresh program has.
void ResetSignalsInChild();

}  // namespace kerblo
