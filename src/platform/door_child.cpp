// The door's process, the relays' one account of its end and their one policy.
#include "platform/door_child.h"

#include <algorithm>

namespace kerblo {

std::optional<ChildEnd> DoorProcess::TryReap() { return ReapChild(pid_); }

ChildEnd DoorProcess::Wait() { return WaitChild(pid_); }

void DoorProcess::Terminate() { SendSignal(pid_, kTerminateSignal); }

bool DoorWatch::Check(std::int64_t now_ms) {
  if (exit_code_) return true;
  const std::optional<ChildEnd> end = child_.TryReap();
  if (!end) return false;
  exit_code_ = DoorExitCode(end->exit_code, end->signal);
  last_words_until_ = now_ms + kDoorLastWordsMs;
  return true;
}

int DoorWatch::Finish(bool terminate_first) {
  if (!exit_code_) {
    if (terminate_first) child_.Terminate();
    const ChildEnd end = child_.Wait();
    exit_code_ = DoorExitCode(end.exit_code, end.signal);
  }
  return *exit_code_;
}

void DoorRelayPolicy::Signalled(const ServerSignals& signals) {
  // The door has one road for all three: it leaves as after a hang-up.
  if (signals.stop || signals.reload) child_.Terminate();
}

void DoorRelayPolicy::TakeSignals(int signal_fd) {
  if (signal_fd >= 0) Signalled(TakeServerSignals(signal_fd));
}

RelayTurn DoorRelayPolicy::Turn(const RelaySides& sides, std::int64_t now_ms) {
  RelayTurn turn;
  if (!watch_.Check(now_ms)) {
    // Until the door has ended the relay goes on, if only to pass the signals on.
    if (!sides.caller_open && sides.door_open && !sides.for_door && !door_told_eof_) {
      turn.door_eof = true;
      door_told_eof_ = true;
    }
    return turn;
  }
  if (!sides.caller_open || (!sides.door_open && !sides.for_caller) ||
      watch_.LastWordsOver(now_ms)) {
    turn.stop = true;
    return turn;
  }
  if (!caller_told_close_) {
    turn.close_caller = true;
    caller_told_close_ = true;
  }
  // Woken at the last words' end at the latest.
  turn.wait_ms = static_cast<int>(std::min(watch_.LastWordsUntil() - now_ms, kDoorLastWordsMs));
  return turn;
}

int DoorRelayPolicy::Finish() { return watch_.Finish(true); }

}  // namespace kerblo
