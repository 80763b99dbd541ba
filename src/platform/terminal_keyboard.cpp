// Reading key bytes without blocking and feeding them to the decoder.
#include "platform/terminal_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace kerblo {
namespace {

// Reads per call at most; a flood of input cannot hold up the caller's loop.
constexpr int kMaxReadsPerPump = 8;

}  // namespace

TerminalKeyboard::TerminalKeyboard(int fd, std::function<std::int64_t()> now_ms)
    : fd_(fd), now_ms_(std::move(now_ms)) {}

void TerminalKeyboard::Pump() {
  for (int reads = 0; !ended_ && reads < kMaxReadsPerPump; ++reads) {
    struct pollfd p = {fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    if ((p.revents & POLLNVAL) != 0) {
      ended_ = true;
      break;
    }
    unsigned char buffer[64];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      ended_ = true;  // EIO: the terminal hung up
      break;
    }
    if (n == 0) {
      ended_ = true;
      break;
    }
    const std::int64_t now = now_ms_();
    for (ssize_t i = 0; i < n; ++i) decoder_.Feed(buffer[i], now);
  }
  decoder_.Tick(now_ms_());
}

bool TerminalKeyboard::KeyPressed() {
  if (!decoder_.HasKey()) Pump();
  return decoder_.HasKey();
}

std::uint8_t TerminalKeyboard::ReadKey() {
  if (!decoder_.HasKey()) Pump();
  return decoder_.TakeKey();
}

bool TerminalKeyboard::Gone() {
  if (!ended_ && !decoder_.HasKey()) Pump();
  return ended_;
}

int TerminalKeyboard::MsUntilDue() {
  if (ended_ && !end_announced_) {
    end_announced_ = true;
    return 0;
  }
  const std::int64_t left = decoder_.MsUntilSettled(now_ms_());
  return left < 0 ? -1 : static_cast<int>(left);
}

}  // namespace kerblo
