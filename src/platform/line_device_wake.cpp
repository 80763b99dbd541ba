// EventFdWake on a non-blocking eventfd.
#include "platform/line_device_wake.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace kerblo {

EventFdWake::EventFdWake() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

EventFdWake::~EventFdWake() {
  if (fd_ >= 0) close(fd_);
}

void EventFdWake::Raise() {
  if (fd_ < 0) return;
  const std::uint64_t one = 1;
  const std::lock_guard lock(mutex_);
  // Only fails when the counter is already at its limit, which still wakes.
  [[maybe_unused]] const ssize_t n = write(fd_, &one, sizeof one);
  raised_ = true;
}

void EventFdWake::Clear() {
  if (fd_ < 0) return;
  const std::lock_guard lock(mutex_);
  if (!raised_) return;
  raised_ = false;
  std::uint64_t count = 0;
  // One read takes the whole counter, however many raises it holds.
  [[maybe_unused]] const ssize_t n = read(fd_, &count, sizeof count);
}

}  // namespace kerblo
