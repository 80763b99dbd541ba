// The signals that end a visit. Their handlers set flags and make one
// descriptor readable; every wait of the program polls that descriptor, so a
// signal ends any wait at once, and the visit turns the flags into its state,
// so that the caller's record is still saved on the way out.
#pragma once

#include <atomic>

namespace kerblo {

// Installs the handlers for SIGHUP (the line or the local terminal hung up),
// SIGINT and SIGTERM (asked to stop), and ignores SIGPIPE, so that a write to a
// line that is gone fails with EPIPE instead of ending the program.
void InstallSignalHandlers();

// The flags the handlers set. They stay set until cleared. Lock-free atomics:
// safe to set in a handler, and seen in order by every thread that reads them
// (the receiver reads the hang-up beside the main line, where the handler runs).
struct SignalFlags {
  std::atomic<bool> hangup{false};     // SIGHUP seen
  std::atomic<bool> interrupt{false};  // SIGINT seen
  std::atomic<bool> terminate{false};  // SIGTERM seen
};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler may set only these");
SignalFlags& ProcessSignalFlags();

// A signal asked the visit to end (any of the three): it ends as a lost carrier.
bool VisitEndSignalled();
// A hang-up was signalled: the carrier counts as lost.
bool HangupSignalled();
void ClearSignalFlags();

// Readable from the first of the three signals on, until ClearSignalFlags;
// -1 before InstallSignalHandlers.
int SignalWakeFd();

}  // namespace kerblo
