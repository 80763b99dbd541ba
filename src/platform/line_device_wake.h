// The receiver's wake for the main line's poll: an eventfd that the serial
// driver raises when bytes arrive and clears when it finds none waiting.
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
  // Reads the eventfd only when it was raised since the last Clear.
  void Clear() override;

 private:
  int fd_;
  // Held across the write and the mark of a Raise, and across a Clear, so that
  // a Clear never finds the eventfd written but not yet marked: it would leave
  // the eventfd up and the next poll could not sleep.
  std::mutex mutex_;
  bool raised_ = false;
};

}  // namespace kerblo
