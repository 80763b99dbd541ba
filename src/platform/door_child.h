// What a relay does with the door it started, the same for every relay: the
// door's last words have a few seconds to reach the caller after it ended, and
// the visit ends with the door's exit code, or 128 + the signal that ended it
// (as a shell gives it).
#pragma once

#include <cstdint>
#include <optional>

#include "platform/child_process.h"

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
  // The visit's exit code: the door's as seen, else after waiting for its end
  // (asking it to end first when terminate_first).
  int Finish(bool terminate_first);

 private:
  DoorChild& child_;
  std::optional<int> exit_code_;
  std::int64_t last_words_until_ = 0;
};

}  // namespace kerblo
