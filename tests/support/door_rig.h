// A whole door on fakes: line, keyboard, clock and local screen, with the state
// structs a visit uses, ready for a dialogue to run in-process. The wiring is
// written here once; the card game's rig and the game simulation stand on it.
#pragma once

#include <optional>
#include <string>

#include "door/door.h"
#include "support/fakes.h"
#include "terminal/door_console.h"
#include "terminal/local_screen.h"

namespace kerblo::testing {

// Moves the fake clock on every wait and, when armed, has the caller type a key
// then: type-ahead is thrown away by a pause, so a key must come while it waits.
class AnsweringWaiter : public Waiter {
 public:
  AnsweringWaiter(FakeClock& clock, FakeLine& line) : clock_(clock), line_(line) {}
  void WaitForInput(std::optional<ClockTime> deadline) override {
    clock_.WaitForInput(deadline);
    if (answer) line_.Type(" ");
  }
  bool EndRequested() override { return clock_.EndRequested(); }
  bool answer = true;

 private:
  FakeClock& clock_;
  FakeLine& line_;
};

// What a rig's door differs in.
struct DoorRigOptions {
  enum class Screen {
    kOnSink,      // the local screen is drawn on `sink` from the start
    kLinesApart,  // built as the program builds it: the sysop's lines go to
                  // `sysop` as plain lines until the visit takes the screen over
    kModelOnly,   // drawn on no terminal at all: only the 80x25 model (CP437)
  };
  Screen screen = Screen::kOnSink;
  bool ansi = true;  // false: ANSI off, so that the caller's bytes are plain lines
  // The door waits through `waiter` (built on the clock and the line), not
  // through the clock alone.
  bool own_waiter = false;
};

// The door on a line, keyboard and waiter of the test's choosing; DoorRig is the
// one on the fakes.
template <class LineType, class KeyboardType, class WaiterType>
struct BasicDoorRig {
  explicit BasicDoorRig(const DoorRigOptions& options)
      : screen(MakeScreen(options.screen)),
        door{console, clock, options.own_waiter ? static_cast<Waiter&>(waiter) : clock, info,
             state} {
    info.CallerName = "JOHN SMITH";
    info.ConnectBps = 2400;
    info.PortBps = 19200;
    info.SecurityLevel = 100;
    info.SecondsLeft = 3600;
    info.MinutesLeft = 60;
    info.PageLength = 24;
    info.DoorFileWritten = std::int64_t{12} * 3600;
    clock.Set(12 * 3600 + 0.5);  // a PC-clock reading just after the file was written
    console.AttachLine(&line);
    if (!options.ansi) console.DoorToggleAnsi();
  }
  // lines_apart: the screen of DoorRigOptions::Screen::kLinesApart, else kOnSink.
  explicit BasicDoorRig(bool lines_apart = false)
      : BasicDoorRig(DoorRigOptions{.screen = lines_apart ? DoorRigOptions::Screen::kLinesApart
                                                          : DoorRigOptions::Screen::kOnSink}) {}
  BasicDoorRig(const BasicDoorRig&) = delete;
  BasicDoorRig& operator=(const BasicDoorRig&) = delete;

  // The bytes sent to the caller since the last call.
  std::string TakeSent() {
    std::string out;
    out.swap(line.sent);
    return out;
  }

  FakeClock clock;
  LineType line;
  KeyboardType keyboard;
  CaptureSink sink;
  CaptureSink sysop;
  LocalScreen screen;
  DoorConsole console{screen, keyboard};
  WaiterType waiter{clock, line};
  DoorInfo info;
  DoorState state;
  Door door;

 private:
  LocalScreen MakeScreen(DoorRigOptions::Screen kind) {
    switch (kind) {
      case DoorRigOptions::Screen::kLinesApart:
        return LocalScreen(&sink, true, SysopStream{&sysop, true, false, false});
      case DoorRigOptions::Screen::kModelOnly:
        return LocalScreen(nullptr, false);
      case DoorRigOptions::Screen::kOnSink:
        break;
    }
    return LocalScreen(&sink, true);
  }
};

using DoorRig = BasicDoorRig<FakeLine, FakeKeyboard, AnsweringWaiter>;

}  // namespace kerblo::testing
