// What the main line's poll needs of a local keyboard: the descriptor its keys
// arrive on and how long a key still being decoded may wait to be settled.
#pragma once

namespace kerblo {

class PolledKeyboard {
 public:
  virtual ~PolledKeyboard() = default;
  // The descriptor to wait on for keys; -1 when there is none (the input ended).
  virtual int PollFd() const = 0;
  // The longest a wait may sleep before a pending key (a lone ESC) must be
  // settled, in milliseconds; -1: any.
  virtual int MsUntilDue() = 0;
};

}  // namespace kerblo
