// What a relay does with the door it started, the same for every relay: the
// signals that end a visit are passed on to the door, a caller who goes leaves
// the door reading end of file, the door's last words have a few seconds to
// reach the caller after it ended, and the visit ends with the door's exit
// code, or 128 + the signal that ended it (as a shell gives it). The relays
// only move bytes and ask `DoorRelayPolicy` what to do.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/server_process.h"

namespace kerblo {

// How long the door's last words may take to reach the caller after it ended.
inline constexpr std::int64_t kDoorLastWordsMs = 3000;

// The visit's exit code for a door that exited with exit_code, or was ended
// by signal_number (non-zero).
constexpr int DoorExitCode(int exit_code, int signal_number) {
  return signal_number != 0 ? 128 + signal_number : exit_code;
}

// The door's process as a relay sees it.
class DoorChild {
 public:
  virtual ~DoorChild() = default;
  // Its end, without waiting; nullopt while it runs.
  virtual std::optional<ChildEnd> TryReap() = 0;
  // Waits for its end.
  virtual ChildEnd Wait() = 0;
  virtual void Terminate() = 0;
};

// The door started as process pid.
class DoorProcess final : public DoorChild {
 public:
  explicit DoorProcess(pid_t pid) : pid_(pid) {}
  std::optional<ChildEnd> TryReap() override;
  ChildEnd Wait() override;
  void Terminate() override;

 private:
  pid_t pid_;
};

// Whether the door has ended, with what, and until when its last words may
// still be passed on to the caller.
class DoorWatch {
 public:
  explicit DoorWatch(DoorChild& child) : child_(child) {}
  // Looks whether the door has ended by now_ms; true once it has.
  bool Check(std::int64_t now_ms);
  bool HasEnded() const { return exit_code_.has_value(); }
  // Once it has ended, whether its last words' time is over at now_ms.
  bool LastWordsOver(std::int64_t now_ms) const {
    return exit_code_.has_value() && now_ms >= last_words_until_;
  }
  // Once it has ended, when its last words' time is over.
  std::int64_t LastWordsUntil() const { return last_words_until_; }
  // The visit's exit code: the door's as seen, else after waiting for its end
  // (asking it to end first when terminate_first).
  int Finish(bool terminate_first);

 private:
  DoorChild& child_;
  std::optional<int> exit_code_;
  std::int64_t last_words_until_ = 0;
};

// The relay's two sides as it sees them at the start of a round.
struct RelaySides {
  bool caller_open = true;  // the caller's connection is still there
  bool door_open = true;    // the door's socket still gives bytes
  bool for_door = false;    // the caller's bytes not yet taken by the door's socket
  // What the caller has still to be given: the door's bytes, or (for a
  // connection that closes itself) its close.
  bool for_caller = false;
};

// What the relay does in this round.
struct RelayTurn {
  bool stop = false;      // the relay is over: Finish gives the visit's exit code
  bool door_eof = false;  // shut the sending side of the door's socket now (told once)
  // The door has ended: close the caller's connection once what is left for
  // it is out (told once).
  bool close_caller = false;
  // The longest the relay may wait for its descriptors (the signals' among
  // them) before the next round; -1: until one wakes.
  int wait_ms = -1;
};

// The one rule of every relay for its door:
// - SIGTERM, SIGINT and SIGHUP to the visit ask the door to end (SIGTERM),
//   which leaves as after a hang-up, the caller's record saved; SIGCHLD only
//   wakes the relay, which sees the door's end in its next turn;
// - the caller gone, the door reads end of file once the caller's bytes are in
//   its socket, and the relay goes on until the door has ended;
// - the door ended, the caller is given what the door wrote last, for
//   kDoorLastWordsMs at most, then closed;
// - the visit ends with DoorExitCode of the door's end.
class DoorRelayPolicy {
 public:
  explicit DoorRelayPolicy(DoorChild& child) : child_(child), watch_(child) {}

  // What came on the signals' descriptor (OpenServerSignals').
  void Signalled(const ServerSignals& signals);
  // Takes what has come on signal_fd without waiting, as Signalled.
  void TakeSignals(int signal_fd);

  // The round that begins at now_ms with the sides as they are.
  RelayTurn Turn(const RelaySides& sides, std::int64_t now_ms);
  bool DoorEnded() const { return watch_.HasEnded(); }

  // The visit's exit code. A door whose end was not seen (the relay stopped
  // for a failure of its own) is asked to end and waited for.
  int Finish();

 private:
  DoorChild& child_;
  DoorWatch watch_;
  bool door_told_eof_ = false;
  bool caller_told_close_ = false;
};

}  // namespace kerblo
