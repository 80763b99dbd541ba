// A line device the test scripts: the bytes the caller sends, the modem lines,
// how much one write takes; everything written is kept. Safe between the
// driver's receiver and the test's thread.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "terminal/line_device.h"

namespace kerblo::testing {

class ScriptedDevice : public LineDevice {
 public:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::uint8_t> incoming;
    std::string written;
    ModemStatus modem{true, true, true, true};
    bool interrupted = false;
    bool hung_up = false;  // the other side is gone: every read from now on says so
    bool closed = false;
    bool dtr_dropped = false;
    int writes = 0;
    std::size_t room = SIZE_MAX;  // the most one write takes
  };

  explicit ScriptedDevice(Shared& shared) : shared_(shared) {}

  DeviceResult Read(std::span<std::uint8_t> buffer, int timeout_ms) override {
    std::unique_lock lock(shared_.mutex);
    const auto arrived = [&] {
      return !shared_.incoming.empty() || shared_.interrupted || shared_.hung_up;
    };
    if (timeout_ms < 0) {
      shared_.changed.wait(lock, arrived);  // no limit
    } else {
      shared_.changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), arrived);
    }
    shared_.interrupted = false;
    std::size_t n = 0;
    while (n < buffer.size() && !shared_.incoming.empty()) {
      buffer[n++] = shared_.incoming.front();
      shared_.incoming.pop_front();
    }
    return {n, shared_.hung_up && n == 0};
  }
  DeviceResult Write(std::string_view bytes, int) override {
    std::lock_guard lock(shared_.mutex);
    ++shared_.writes;
    const std::size_t n = std::min(bytes.size(), shared_.room);
    shared_.written.append(bytes.substr(0, n));
    return {n, false};
  }
  ModemStatus Modem() override {
    std::lock_guard lock(shared_.mutex);
    return shared_.modem;
  }
  bool HungUp() override {
    std::lock_guard lock(shared_.mutex);
    return shared_.hung_up;
  }
  void Interrupt() override {
    std::lock_guard lock(shared_.mutex);
    shared_.interrupted = true;
    shared_.changed.notify_all();
  }
  void Close(bool drop_dtr) override {
    std::lock_guard lock(shared_.mutex);
    shared_.closed = true;
    shared_.dtr_dropped = drop_dtr;
  }

 private:
  Shared& shared_;
};

}  // namespace kerblo::testing
