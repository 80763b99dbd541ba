// poll() over the keyboard, the registered descriptors and the signals' wake-up.
#include "platform/poll_waiter.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <utility>

#include "platform/signals.h"

namespace kerblo {

PollWaiter::PollWaiter(PolledKeyboard* keyboard, std::function<double()> seconds_now)
    : keyboard_(keyboard), seconds_now_(std::move(seconds_now)) {}

void PollWaiter::Register(int fd) {
  if (fd >= 0 && std::find(fds_.begin(), fds_.end(), fd) == fds_.end()) fds_.push_back(fd);
}

void PollWaiter::Unregister(int fd) {
  fds_.erase(std::remove(fds_.begin(), fds_.end(), fd), fds_.end());
}

void PollWaiter::RegisterWake(EventFdWake& wake) {
  if (std::find(wakes_.begin(), wakes_.end(), &wake) == wakes_.end()) wakes_.push_back(&wake);
}

void PollWaiter::WatchPendingKeys(std::function<int()> ms_until_due) {
  pending_keys_due_ = std::move(ms_until_due);
}

bool PollWaiter::EndRequested() { return VisitEndSignalled(); }

int PollWaiter::TimeoutFor(std::optional<ClockTime> deadline) {
  int timeout = -1;
  if (deadline) {
    const double ms = std::ceil(SecondsUntilReading(*deadline, seconds_now_()) * 1000.0);
    timeout = static_cast<int>(std::clamp(ms, 0.0, static_cast<double>(INT_MAX)));
  }
  const auto sooner = [&timeout](int due) {
    if (due >= 0 && (timeout < 0 || due < timeout)) timeout = due;
  };
  if (keyboard_ != nullptr) sooner(keyboard_->MsUntilDue());
  if (pending_keys_due_) sooner(pending_keys_due_());
  return timeout;
}

void PollWaiter::WaitForInput(std::optional<ClockTime> deadline) {
  if (VisitEndSignalled()) return;
  const int timeout = TimeoutFor(deadline);
  if (timeout == 0) return;
  std::vector<struct pollfd> polled;
  polled.reserve(fds_.size() + 2);
  if (keyboard_ != nullptr && keyboard_->PollFd() >= 0) {
    polled.push_back({keyboard_->PollFd(), POLLIN, 0});
  }
  for (const int fd : fds_) polled.push_back({fd, POLLIN, 0});
  for (const EventFdWake* wake : wakes_) {
    if (wake->Fd() >= 0) polled.push_back({wake->Fd(), POLLIN, 0});
  }
  if (SignalWakeFd() >= 0) polled.push_back({SignalWakeFd(), POLLIN, 0});
  const int result = ::poll(polled.data(), polled.size(), timeout);
  // Lowered after the sleep and before the looks that follow it: a state
  // marked from here on raises it again, so the next wait cannot sleep past it.
  for (EventFdWake* wake : wakes_) wake->Clear();
  if (result < 0 && errno != EINTR && timeout > 0) {
    // poll itself failed (no memory): still sleep a little, so the loop does
    // not spin, and never past the deadline.
    struct timespec pause = {0, static_cast<long>(std::min(timeout, 10)) * 1000000L};
    ::nanosleep(&pause, nullptr);
  }
}

}  // namespace kerblo
