// Watches the modem lines of a serial device from a thread of its own, which
// sleeps in TIOCMIWAIT until DCD, CTS or DSR changes (or, where the driver
// cannot wait so, looks once a second), so that nothing else need poll them.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace kerblo {

class ModemWatcher {
 public:
  // Starts watching fd; on_change runs on the watcher's thread after every
  // change of the lines, and once more when they can no longer be read.
  ModemWatcher(int fd, std::function<void()> on_change);
  // Stops the thread; fd must stay open until then.
  ~ModemWatcher();
  ModemWatcher(const ModemWatcher&) = delete;
  ModemWatcher& operator=(const ModemWatcher&) = delete;

  // False when the watcher could not be started: the lines are then seen only
  // when someone asks for them.
  bool Running() const { return thread_.joinable(); }
  void Stop();

 private:
  void Watch();

  int fd_;
  int stop_fd_;
  std::function<void()> on_change_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace kerblo
