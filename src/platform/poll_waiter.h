// The one place the main line sleeps: poll() on the local keyboard, on every
// descriptor registered here (the serial driver's wake-up) and on the signals'
// wake-up, until the wait's deadline on the PC clock.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/line_device_wake.h"
#include "platform/polled_keyboard.h"
#include "platform/system_clock.h"
#include "terminal/clock.h"

namespace kerblo {

class PollWaiter : public Waiter {
 public:
  // keyboard may be null (no local keys). seconds_now is the time of day the
  // clock's readings come from (seconds since midnight, with the fraction).
  explicit PollWaiter(PolledKeyboard* keyboard = nullptr,
                      std::function<double()> seconds_now = LocalSecondsSinceMidnight);

  // Wakes the wait when fd becomes readable (or hangs up). Registering twice is
  // harmless; Unregister removes it.
  void Register(int fd);
  void Unregister(int fd);
  // Wakes the wait when wake is raised, and lowers it each time the wait ends,
  // so that the looks after the wait see all it announced. wake must outlive
  // the waiter.
  void RegisterWake(EventFdWake& wake);
  // Keys decoded outside the keyboard (the caller's line): ms_until_due gives
  // the longest a wait may sleep before a pending ESC there must be settled
  // (-1: any).
  void WatchPendingKeys(std::function<int()> ms_until_due);

  // Sleeps in one poll until a descriptor is readable, a signal came, a
  // pending ESC on the keyboard or the line must be settled, or the clock
  // reads deadline.
  void WaitForInput(std::optional<ClockTime> deadline) override;
  // SIGHUP, SIGINT or SIGTERM has come.
  bool EndRequested() override;

  // The poll timeout for a deadline, in milliseconds; -1 for none.
  int TimeoutFor(std::optional<ClockTime> deadline);

 private:
  PolledKeyboard* keyboard_;
  std::function<double()> seconds_now_;
  std::vector<int> fds_;
  std::vector<EventFdWake*> wakes_;
  std::function<int()> pending_keys_due_;
};

}  // namespace kerblo
