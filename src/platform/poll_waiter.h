// The one place the main line sleeps: poll() on the local keyboard and on every
// descriptor registered here (the serial driver's wake-up), bounded by the wait's
// timeout, and the point where signals become the visit's state.
#pragma once

#include <functional>
#include <vector>

#include "terminal/clock.h"

namespace kerblo {

class TerminalKeyboard;

class PollWaiter : public Waiter {
 public:
  // keyboard may be null (no local keys).
  explicit PollWaiter(TerminalKeyboard* keyboard = nullptr);

  // Wakes the wait when fd becomes readable (or hangs up). Registering twice is
  // harmless; Unregister removes it.
  void Register(int fd);
  void Unregister(int fd);

  // Called after every wait while a signal asks the visit to end.
  void OnVisitEndSignal(std::function<void()> handler) { on_signal_ = std::move(handler); }

  // Sleeps until input may be waiting, a signal came, or max_ms have passed.
  void WaitForInput(int max_ms) override;

 private:
  TerminalKeyboard* keyboard_;
  std::vector<int> fds_;
  std::function<void()> on_signal_;
};

}  // namespace kerblo
