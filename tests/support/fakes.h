// Fakes for the clock, the caller's line, the keyboard and the terminal, so that
// the whole door can be driven in-process.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "terminal/clock.h"
#include "terminal/keyboard.h"
#include "terminal/line.h"
#include "terminal/local_screen.h"

namespace kerblo::testing {

// A clock that stands still until told, and moves on by step_ms on every wait.
class FakeClock : public Clock, public Waiter {
 public:
  explicit FakeClock(double seconds_since_midnight = 12 * 3600.0) : now_(seconds_since_midnight) {}
  ClockTime Now() override { return PcClockTime(now_); }
  void WaitForInput(int max_ms) override {
    ++waits;
    Advance((step_ms < 0 ? max_ms : step_ms) / 1000.0);
    if (on_wait) on_wait();
  }
  void Set(double seconds_since_midnight) { now_ = seconds_since_midnight; }
  void Advance(double seconds) {
    now_ += seconds;
    if (now_ >= 86400.0) now_ -= 86400.0;
  }
  double Seconds() const { return now_; }

  int step_ms = -1;  // how far each wait moves the clock; -1 = the wait's own timeout
  long waits = 0;
  std::function<void()> on_wait;  // runs after every wait: a test's caller acts here

 private:
  double now_;
};

// The caller's side of the line: bytes the test types and bytes the door sent.
class FakeLine : public Line {
 public:
  void Send(std::string_view bytes) override { sent.append(bytes); }
  bool ReadRemoteByte(std::uint8_t& byte) override {
    if (typed.empty()) {
      byte = 0;
      return false;
    }
    byte = static_cast<std::uint8_t>(typed.front());
    typed.pop_front();
    return true;
  }
  bool ByteWaiting() override { return !typed.empty(); }
  bool CarrierPresent() override { return carrier; }
  void Type(std::string_view keys) { typed.insert(typed.end(), keys.begin(), keys.end()); }

  std::string sent;
  std::deque<char> typed;
  bool carrier = true;
};

class FakeKeyboard : public Keyboard {
 public:
  bool KeyPressed() override { return !keys.empty(); }
  std::uint8_t ReadKey() override {
    if (keys.empty()) return 0;
    const auto key = static_cast<std::uint8_t>(keys.front());
    keys.pop_front();
    return key;
  }
  void Press(std::string_view k) { keys.insert(keys.end(), k.begin(), k.end()); }
  void PressF8() { Press(std::string("\0\x42", 2)); }
  std::deque<char> keys;
};

// Collects what the local screen sends to the terminal.
class CaptureSink : public TerminalSink {
 public:
  bool Emit(std::string_view bytes) override {
    if (!accept) return false;
    out.append(bytes);
    return true;
  }
  std::string out;
  bool accept = true;  // false: the terminal is gone and refuses every write
};

}  // namespace kerblo::testing
