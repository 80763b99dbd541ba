// Fakes for the clock, the caller's line, the keyboard and the terminal, so that
// the whole door can be driven in-process.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/clock.h"
#include "terminal/keyboard.h"
#include "terminal/line.h"
#include "terminal/local_screen.h"

namespace kerblo::testing {

// A clock that stands still until told, and moves on by step_ms on every wait:
// as if something (the caller, a key) woke the wait after that long, whatever
// its deadline. With step_ms 0 each wait sleeps right up to its deadline, as
// the real waiter does when nothing comes.
class FakeClock : public Clock, public Waiter {
 public:
  explicit FakeClock(double seconds_since_midnight = 12 * 3600.0) : now_(seconds_since_midnight) {}
  ClockTime Now() override { return PcClockTime(now_); }
  // Its days begin at the epoch: a moment of n seconds is n seconds into a day.
  std::int32_t SecondsOfDayAt(std::int64_t seconds_since_epoch) override {
    return static_cast<std::int32_t>(((seconds_since_epoch % 86400) + 86400) % 86400);
  }
  void WaitForInput(std::optional<ClockTime> deadline) override {
    ++waits;
    last_deadline = deadline;
    if (step_ms > 0 || (input_coming && input_coming())) {
      Advance((step_ms > 0 ? step_ms : 10) / 1000.0);
    } else if (deadline) {
      Advance(SecondsUntilReading(*deadline, now_));
    }
    if (on_wait) on_wait();
  }
  bool EndRequested() override { return end_requested; }
  void Set(double seconds_since_midnight) { now_ = seconds_since_midnight; }
  void Advance(double seconds) {
    now_ += seconds;
    if (now_ >= 86400.0) now_ -= 86400.0;
  }
  double Seconds() const { return now_; }

  int step_ms = 10;  // how far each wait moves the clock; 0 = to the wait's deadline
  long waits = 0;
  std::optional<ClockTime> last_deadline;
  // With step_ms 0: true when a key comes 10 ms into this wait, which then
  // ends there, before its deadline.
  std::function<bool()> input_coming;
  bool end_requested = false;     // a signal asked the visit to end
  std::function<void()> on_wait;  // runs after every wait: a test's caller acts here

 private:
  double now_;
};

// The caller's side of the line: bytes the test types and bytes the door sent.
class FakeLine : public Line {
 public:
  void Send(std::string_view bytes) override {
    sent.append(bytes);
    ++sends;
  }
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
  int sends = 0;  // calls of Send: one a write to the device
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
  bool Gone() override { return gone; }
  std::deque<char> keys;
  bool gone = false;  // the keyboard's terminal hung up
};

// Collects what the local screen sends to the terminal.
class CaptureSink : public TerminalSink {
 public:
  bool Emit(std::string_view bytes) override {
    if (!accept) return false;
    out.append(bytes);
    ++emits;
    return true;
  }
  std::string out;
  int emits = 0;       // writes to the terminal
  bool accept = true;  // false: the terminal is gone and refuses every write
};

}  // namespace kerblo::testing
