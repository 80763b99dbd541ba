// The local keyboard: keys read from a descriptor (standard input in the
// program, a pipe or pty in tests) and decoded into PC keys.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/polled_keyboard.h"
#include "platform/system_clock.h"
#include "terminal/key_decoder.h"
#include "terminal/keyboard.h"

namespace kerblo {

class TerminalKeyboard : public Keyboard, public PolledKeyboard {
 public:
  // fd is only read, never waited on; the caller puts a terminal in raw mode.
  explicit TerminalKeyboard(int fd, std::function<std::int64_t()> now_ms = MonotonicMilliseconds);

  // Takes what the terminal has sent so far, without waiting.
  bool KeyPressed() override;
  std::uint8_t ReadKey() override;
  // Looks at the terminal first, so that a hang-up waiting there is seen now.
  bool Gone() override;

  // The descriptor to wait on for keys; -1 once the input has ended (end of file
  // or a terminal that hung up), so that no wait keeps waking for it.
  int PollFd() const override { return ended_ ? -1 : fd_; }
  // The longest a wait may sleep before a pending ESC must be settled; -1: any.
  // 0 for the first wait after the input ended: the descriptor is no longer
  // waited on, so that wait must not sleep before the end has been looked at.
  int MsUntilDue() override;

 private:
  void Pump();

  int fd_;
  std::function<std::int64_t()> now_ms_;
  KeyDecoder decoder_;
  bool ended_ = false;
  bool end_announced_ = false;  // a wait has been told of the end
};

}  // namespace kerblo
