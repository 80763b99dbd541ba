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
  // Only fails when the counter is already at its limit, which still wakes.
  [[maybe_unused]] const ssize_t n = write(fd_, &one, sizeof one);
  // After the write: a Clear that misses this flag leaves the eventfd raised,
  // so the poll wakes once more and the next Clear reads it.
  raised_.store(true, std::memory_order_release);
}

void EventFdWake::Clear() {
  if (fd_ < 0 || !raised_.exchange(false, std::memory_order_acq_rel)) return;
  std::uint64_t count = 0;
  // EAGAIN when it was not raised; one read takes the whole counter.
  [[maybe_unused]] const ssize_t n = read(fd_, &count, sizeof count);
}

}  // namespace kerblo
