// The receiver's wake for the main line's poll: an eventfd that the serial
// driver raises when the line's state changes, lowered by the wait itself.
#pragma once

#include <mutex>

#include "terminal/line_device.h"

namespace kerblo {

class EventFdWake : public WakeSignal {
 public:
  EventFdWake();
  ~EventFdWake() override;
  EventFdWake(const EventFdWake&) = delete;
  EventFdWake& operator=(const EventFdWake&) = delete;

  // The descriptor to poll for reading; -1 when none could be made (the main
  // line then finds bytes at its next timed poll).
  int Fd() const { return fd_; }
  void Raise() override;
  // Lowers the wake; reads the eventfd only when it was raised since the last
  // Clear. The wait calls it when it wakes, before the door looks at the line
  // again: what was marked before it is seen by those looks, what is marked
  // after it raises the wake for the next wait.
  void Clear();

 private:
  int fd_;
  // Held across the write and the mark of a Raise, and across a Clear, so that
  // a Clear never finds the eventfd written but not yet marked: it would leave
  // the eventfd up and the next poll could not sleep.
  std::mutex mutex_;
  bool raised_ = false;
};

}  // namespace kerblo
