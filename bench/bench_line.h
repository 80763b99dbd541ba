// What the line benchmarks share: a pty whose master plays the caller, and a
// door wired as the program wires it (driver, wake, poll waiter, real clock).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/door.h"
#include "doorfile/door_info.h"
#include "platform/line_device_wake.h"
#include "platform/poll_waiter.h"
#include "platform/system_clock.h"
#include "terminal/door_console.h"
#include "terminal/keyboard.h"
#include "terminal/local_screen.h"
#include "terminal/serial_port.h"

namespace kerblo::bench {

// The caller's end: a raw, non-blocking pty master.
class CallerPty {
 public:
  CallerPty();
  ~CallerPty();
  CallerPty(const CallerPty&) = delete;
  CallerPty& operator=(const CallerPty&) = delete;

  const std::string& SlavePath() const { return slave_path_; }
  bool Type(std::string_view bytes);
  // Reads until the bytes read so far end with tail, or the timeout passes.
  bool ReadUntil(std::string_view tail, std::chrono::milliseconds timeout);
  // Reads until the program's side has closed (every byte kept), or the timeout
  // passes; false on the timeout.
  bool ReadUntilClosed(std::chrono::milliseconds timeout);
  void Close();
  const std::string& Received() const { return received_; }

 private:
  int fd_ = -1;
  std::string slave_path_;
  std::string received_;
};

// The pieces of a door with its line on a pty, the local screen silent.
struct BenchDoor {
  explicit BenchDoor(const std::string& line_path);
  bool Opened() const { return port.PortOpen(); }

  SerialPort port;
  EventFdWake wake;
  PollWaiter waiter;
  SystemClock clock;
  LocalScreen screen{nullptr, false};
  NoKeyboard keys;
  DoorConsole console{screen, keys};
  DoorInfo info;
  DoorState state;
  Door door{console, clock, waiter, info, state};
};

// CPU time (user + system) this process has used, in seconds.
double ProcessCpuSeconds();

// Fails the benchmark with a message on standard error.
[[noreturn]] void Fail(const std::string& message);

}  // namespace kerblo::bench
