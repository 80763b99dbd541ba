// What a relay does with the door it started, the same for every relay: the
// door's last words have a few seconds to reach the caller after it ended, and
// the visit ends with the door's exit code, or 128 + the signal that ended it
// (as a shell gives it).
#pragma once

#include <cstdint>

namespace kerblo {

// How long the door's last words may take to reach the caller after it ended.
inline constexpr std::int64_t kDoorLastWordsMs = 3000;

// The visit's exit code for a door that exited with exit_code, or was ended
// by signal_number (non-zero).
constexpr int DoorExitCode(int exit_code, int signal_number) {
  return signal_number != 0 ? 128 + signal_number : exit_code;
}

}  // namespace kerblo
