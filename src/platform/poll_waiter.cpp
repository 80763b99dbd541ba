// poll() over the keyboard and the registered descriptors.
#include "platform/poll_waiter.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

#include "platform/signals.h"
#include "platform/terminal_keyboard.h"

namespace kerblo {

PollWaiter::PollWaiter(TerminalKeyboard* keyboard) : keyboard_(keyboard) {}

void PollWaiter::Register(int fd) {
  if (fd >= 0 && std::find(fds_.begin(), fds_.end(), fd) == fds_.end()) fds_.push_back(fd);
}

void PollWaiter::Unregister(int fd) {
  fds_.erase(std::remove(fds_.begin(), fds_.end(), fd), fds_.end());
}

void PollWaiter::WaitForInput(int max_ms) {
  int timeout = std::max(max_ms, 0);
  if (!VisitEndSignalled()) {
    std::vector<struct pollfd> polled;
    polled.reserve(fds_.size() + 1);
    if (keyboard_ != nullptr) {
      const int due = keyboard_->MsUntilDue();
      if (due >= 0) timeout = std::min(timeout, due);
      if (keyboard_->PollFd() >= 0) polled.push_back({keyboard_->PollFd(), POLLIN, 0});
    }
    for (const int fd : fds_) polled.push_back({fd, POLLIN, 0});
    const int result = ::poll(polled.data(), polled.size(), timeout);
    if (result < 0 && errno != EINTR && timeout > 0) {
      // poll itself failed (no memory): still sleep, so the loop does not spin.
      struct timespec pause = {0, static_cast<long>(timeout) * 1000000L};
      ::nanosleep(&pause, nullptr);
    }
  }
  if (VisitEndSignalled() && on_signal_) on_signal_();
}

}  // namespace kerblo
