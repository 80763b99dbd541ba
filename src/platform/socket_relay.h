// A caller's connection relayed to a door through a socket pair, for lines the
// door must see clean: the caller's bytes pass a filter on the way in, the
// door's pass as they are, each direction through a small buffer of its own.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kerblo {

// Bytes held in each direction: a side that does not read stops the other side
// from being read, so only its own door waits.
inline constexpr std::size_t kRelayBuffer = 16384;

// Relays until the door has ended, then gives the caller what the door wrote
// last (for at most a few seconds) and closes nothing. SIGTERM and SIGINT to
// this process go on to the door. When the caller goes, the door reads end of
// file. The door's exit code, or 128 + the signal that ended it.
int RelayToDoor(int caller_fd, int door_fd, pid_t door, const std::string& first_input,
                const std::function<std::string(std::string_view)>& from_caller);

}  // namespace kerblo
