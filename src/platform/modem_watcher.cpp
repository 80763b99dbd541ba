// TIOCMIWAIT on its own thread, woken for the stop by a signal of its own.
#include "platform/modem_watcher.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

namespace kerblo {
namespace {

// The watcher is woken from TIOCMIWAIT by this signal, whose handler does
// nothing and does not restart the call. By default the signal is ignored.
constexpr int kWakeSignal = SIGURG;
// How often the lines are looked at where the driver has no TIOCMIWAIT.
constexpr int kLookMs = 1000;

extern "C" void OnWatcherWake(int) {}

void InstallWake() {
  struct sigaction action = {};
  action.sa_handler = OnWatcherWake;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(kWakeSignal, &action, nullptr);
}

}  // namespace

ModemWatcher::ModemWatcher(int fd, std::function<void()> on_change)
    : fd_(fd), stop_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), on_change_(std::move(on_change)) {
  if (stop_fd_ < 0) return;
  InstallWake();
  thread_ = std::thread(&ModemWatcher::Watch, this);
}

ModemWatcher::~ModemWatcher() {
  Stop();
  if (stop_fd_ >= 0) close(stop_fd_);
}

void ModemWatcher::Watch() {
  bool driver_waits = true;
  int last = -1;
  while (!stopping_) {
    if (driver_waits) {
      if (ioctl(fd_, TIOCMIWAIT, TIOCM_CD | TIOCM_CTS | TIOCM_DSR) == 0) {
        on_change_();
        continue;
      }
      if (errno == EINTR) continue;
      driver_waits = false;  // the driver cannot: look once a second
    }
    int lines = 0;
    if (ioctl(fd_, TIOCMGET, &lines) != 0) {
      on_change_();  // the device went away: whoever asks next finds out
      break;
    }
    if (last >= 0 && lines != last) on_change_();
    last = lines;
    pollfd stop{stop_fd_, POLLIN, 0};
    poll(&stop, 1, kLookMs);
  }
  done_ = true;
}

void ModemWatcher::Stop() {
  if (!thread_.joinable()) return;
  stopping_ = true;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(stop_fd_, &one, sizeof one);
  // The signal may come just before the thread enters its wait: send it
  // again until the thread has seen the stop.
  while (!done_) {
    pthread_kill(thread_.native_handle(), kWakeSignal);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  thread_.join();
}

}  // namespace kerblo
