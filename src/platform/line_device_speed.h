// Exact line speeds: the standard rates through their termios constants, any
// other rate (14400, 28800 ...) through termios2 and BOTHER.
#pragma once

#include <cstdint>

namespace kerblo {

// Sets both directions of the terminal on fd to exactly speed bits per second.
// Returns false (errno set) when the terminal refuses.
bool SetExactLineSpeed(int fd, std::int32_t speed);

// The output speed of the terminal on fd in bits per second, 0 when unknown.
std::int32_t ReadExactLineSpeed(int fd);

}  // namespace kerblo
